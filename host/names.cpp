#include "names.h"

#include "errors.h"
#include "texts.h"

#include <vector>

namespace plat {

std::size_t file_name_start(std::string_view path, name_rules rules) {
    return name_start(path, rules);
}

std::string output_name(std::string_view arg, std::string_view ext, name_rules rules) {
    const std::size_t cut = name_start(arg, rules);
    std::string_view dir = arg.substr(0, cut);
    const std::string_view base = output_base<name_count::characters>(arg.substr(cut));
    if (base.empty()) throw refused(std::string(texts::no_name));
    std::string out(dir);
    out += base;
    out += ext;
    return out;
}

std::string dos_unfit(std::string_view out_name, name_rules rules) {
    std::string_view name = out_name.substr(file_name_start(out_name, rules));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);

    constexpr std::string_view forbidden = "\"*+,/:;<=>?[\\]|";
    bool space = false, outside = false;
    std::string marks; // the forbidden ones, each once, in their order
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            space = true;
        else if (c < 0x20 || c > 0x7E)
            outside = true;
        else if (forbidden.find(ch) != std::string_view::npos &&
                 marks.find(ch) == std::string::npos)
            marks += ch;
    }
    std::vector<std::string> parts;
    if (space) parts.push_back("a space");
    for (char m : marks) parts.push_back(std::string("\"") + m + "\"");
    if (outside) parts.push_back("characters outside printable ASCII");
    // DOS opens its devices under these names, whatever the extension: a
    // module named CON.KST would be the console.
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const devices[] = {"CON", "AUX", "NUL", "PRN", "CLOCK$"};
    bool device = false;
    for (const char* d : devices) device = device || upper == d;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
        upper[3] >= '1' && upper[3] <= '9')
        device = true;
    if (device) parts.push_back("the name of the DOS device " + upper);
    std::string said;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) said += i + 1 == parts.size() ? " and " : ", ";
        said += parts[i];
    }
    return said;
}

std::string dos_name_warning(const std::string& target) {
    const std::string unfit = dos_unfit(target);
    if (unfit.empty()) return unfit;
    return "warning: its output name " + target + " cannot be a DOS name (it holds " + unfit +
           "); rename it before you carry it over";
}

} // namespace plat
