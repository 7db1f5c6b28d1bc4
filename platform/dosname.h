// The output-name rule of names.h for the DOS build, without the heap: the
// file-name part up to its first '.' at position 1 or later, at most 8
// characters, trailing spaces dropped, then the new extension; '\\', '/' and
// a drive's ':' end the folder part, which is kept. Names are bytes in the
// machine's code page, so 8 characters are 8 bytes. Freestanding.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace plat {

// Where the file-name part of a DOS path starts.
constexpr std::size_t dos_name_start(std::string_view path) {
    std::size_t cut = path.size();
    while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/' && path[cut - 1] != ':') --cut;
    return cut;
}

// Writes the name and a NUL into out; returns its length, or 0 when arg has
// no file-name part to build on or out is too small.
constexpr std::size_t dos_output_name(std::string_view arg, std::string_view ext,
                                      std::span<char> out) {
    const std::size_t cut = dos_name_start(arg);
    std::string_view file = arg.substr(cut);
    const std::size_t dot = file.size() > 1 ? file.find('.', 1) : std::string_view::npos;
    std::string_view base = file.substr(0, dot).substr(0, 8);
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::size_t len = cut + base.size() + ext.size();
    if (base.empty() || len + 1 > out.size()) return 0;
    std::size_t n = 0;
    for (char c : arg.substr(0, cut)) out[n++] = c;
    for (char c : base) out[n++] = c;
    for (char c : ext) out[n++] = c;
    out[n] = 0;
    return n;
}

} // namespace plat
