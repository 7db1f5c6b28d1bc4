/*
 * Builds output names from input names and tells what in them DOS cannot take. output_name gives
 * the plain name beside the input or in a folder, unique_base the DOS-fit stem for -u, and
 * dos_unfit the words that dos_name_warning puts into its message. The functions keep no state.
 */
#include "names.h"

#include "hostconsole.h"
#include "texts.h"

#include <vector>

namespace host {

std::size_t file_name_start(std::string_view path, plat::name_rules rules) {
    return plat::name_start(path, rules);
}

std::optional<std::string> output_name(std::string_view arg, std::string_view ext,
                                       std::string_view folder, plat::name_rules rules) {
    const std::size_t cut = plat::name_start(arg, rules);
    const std::string_view base = plat::output_base<plat::name_count::characters>(arg.substr(cut));
    if (base.empty()) return std::nullopt;
    std::string out(folder.empty() ? arg.substr(0, cut) : folder);
    // A folder that ends in a separator has its name start at its very end: out/ gives 4 of 4 and
    // gets none added, while out gives 0 of 3 and gets one.
    if (!folder.empty() && plat::name_start(folder, rules) != folder.size())
        out += rules == plat::name_rules::dos ? '\\' : '/';
    out += base;
    out += ext;
    return out;
}

std::string folded(std::string_view name) {
    std::string f(name);
    for (char& c : f) c = plat::fold(c);
    return f;
}

std::string unique_base(std::string_view file, bool amiga) {
    if (const std::string_view title = plat::amiga_title(file); amiga && !title.empty())
        file = title;
    std::string base;
    // A character of UTF-8 is one '_'.
    for (char c : plat::output_base<plat::name_count::characters>(file))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) base += plat::dos_holds(c) ? c : '_';
    return base;
}

std::string dos_unfit(std::string_view out_name, plat::name_rules rules) {
    std::string_view name = out_name.substr(file_name_start(out_name, rules));
    const std::size_t dot = name.rfind('.');
    // Only the last extension is cut, and a leading dot is no extension: .mod is looked at whole.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);

    bool space = false, outside = false;
    std::string marks; // the forbidden ones, each once, in their order
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            space = true;
        else if (c < 0x20 || c > 0x7E)
            outside = true;
        else if (!plat::dos_holds(ch) && marks.find(ch) == std::string::npos)
            marks += ch;
    }
    std::vector<std::string> parts;
    if (space) parts.push_back("a space");
    for (char m : marks) parts.push_back(std::string("\"") + m + "\"");
    if (outside) parts.push_back("characters outside printable ASCII");
    if (plat::is_device(name)) parts.push_back("the name of the DOS device " + folded(name));
    std::string said;
    // Commas between the parts, "and" before the last: for "a b+é.mod" it says a space, "+" and
    // characters outside printable ASCII.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) said += i + 1 == parts.size() ? " and " : ", ";
        said += parts[i];
    }
    return said;
}

std::string dos_name_warning(const std::string& target) {
    const std::string unfit = dos_unfit(target);
    if (unfit.empty()) return unfit;
    return "its output name " + shown(target) + " cannot be a DOS name (it holds " + unfit +
           "); rename it before you carry it over";
}

} // namespace host
