/*
 * Builds output names from input names and tells what in a name DOS would not accept. output_name
 * and dos_unfit both find the end of the folder part with file_name_start, so they split a path
 * alike when given the same rules. dos_name_warning puts the list from dos_unfit into a sentence,
 * under the host's rules. The functions work on the text alone and never ask the file system.
 */
#include "names.h"

#include "errors.h"

#include <vector>

namespace plat {

namespace {

bool separates(char c, name_rules rules) {
    if (c == '/') return true;
    return rules == name_rules::dos && (c == '\\' || c == ':');
}

// Length in bytes of the first n characters, never splitting a UTF-8 sequence.
std::size_t first_chars(std::string_view s, std::size_t n) {
    // Each round takes one byte and the continuation bytes (10xxxxxx) behind it, so a two-byte
    // letter counts once but moves i by 2.
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

} // namespace

std::size_t file_name_start(std::string_view path, name_rules rules) {
    std::size_t cut = path.size();
    while (cut > 0 && !separates(path[cut - 1], rules)) --cut;
    return cut;
}

std::string output_name(std::string_view arg, std::string_view ext, name_rules rules) {
    const std::size_t cut = file_name_start(arg, rules);
    std::string_view dir = arg.substr(0, cut);
    std::string_view file = arg.substr(cut);

    // A '.' at position 0 belongs to the name (".hidden.mod" keeps ".hidden").
    std::size_t dot = file.size() > 1 ? file.find('.', 1) : std::string_view::npos;
    std::string_view base = file.substr(0, dot);
    // Cut before trimming, since the cut can leave a space at the end: "the end of it" becomes
    // "the end " here and "the end" below.
    base = base.substr(0, first_chars(base, 8));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    // Reached for an empty argument, one that ends in a separator, or a base of spaces only.
    if (base.empty()) throw refused("no file name to derive the output name from");
    std::string out(dir);
    out += base;
    out += ext;
    return out;
}

std::string dos_unfit(std::string_view out_name, name_rules rules) {
    std::string_view name = out_name.substr(file_name_start(out_name, rules));
    const std::size_t dot = name.rfind('.');
    // A '.' at position 0 starts no extension, so ".hidden" is examined whole, while "a+b.KST"
    // leaves "a+b".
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
    std::string said;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part is joined by "and", those between by a comma: a space, "+" and "=".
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
