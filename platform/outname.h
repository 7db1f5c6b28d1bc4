// The output-name rule, one for every build: the file-name part of the
// input up to its first '.' at position 1 or later (".hidden.mod" keeps
// ".hidden"), at most 8 characters, trailing spaces dropped, then the new
// extension; the folder part is kept, so the output lands beside its input.
// The host counts characters of UTF-8, DOS bytes of its code page.
// Freestanding: the DOS build names its outputs without a heap.
#pragma once

#include "fixedtext.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace plat {

enum class name_rules {
    posix, // '/' separates
    dos,   // '\\', '/' and a drive's ':' separate
};

enum class name_count {
    bytes,      // DOS: a code page's character is a byte
    characters, // the host: UTF-8, never cut inside a character
};

constexpr bool separates(char c, name_rules rules) {
    return c == '/' || (rules == name_rules::dos && (c == '\\' || c == ':'));
}

// Where the file-name part of path starts: just past its last separator.
constexpr std::size_t name_start(std::string_view path, name_rules rules) {
    std::size_t cut = path.size();
    while (cut > 0 && !separates(path[cut - 1], rules)) --cut;
    return cut;
}

// What of the file name the output is named after; empty when nothing is.
// A parameter of the type, so that the DOS build holds only its own count.
template <name_count count> constexpr std::string_view output_base(std::string_view file) {
    const std::size_t dot = file.size() > 1 ? file.find('.', 1) : std::string_view::npos;
    std::string_view base = file.substr(0, dot);
    if constexpr (count == name_count::bytes) {
        base = base.substr(0, 8);
    } else {
        std::size_t i = 0;
        for (std::size_t n = 0; i < base.size() && n < 8; ++n) {
            ++i;
            while (i < base.size() && (static_cast<unsigned char>(base[i]) & 0xC0) == 0x80) ++i;
        }
        base = base.substr(0, i);
    }
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return base;
}

// The letter in upper case, as FAT compares names.
constexpr char fold(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether a and b are one name to FAT.
constexpr bool same_fat_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Whether a DOS name holds c as it stands: printable ASCII, but not the
// space nor the marks DOS gives meanings of their own.
constexpr bool dos_holds(char c) {
    return c > ' ' && c < 0x7F &&
           std::string_view("\"*+,/:;<=>?[\\]|").find(c) == std::string_view::npos;
}

// Whether base, a name without its extension, is one of DOS's devices,
// which DOS opens under that name whatever the extension: a module named
// CON.KST would be the console.
constexpr bool is_device(std::string_view base) {
    // Each name ends in a space; '#' stands for a digit from 1 to 9.
    std::size_t i = 0;
    bool same = true;
    for (const char* d = "CON AUX NUL PRN COM# LPT# CLOCK$ "; *d; ++d) {
        if (*d == ' ') {
            if (same && i == base.size()) return true;
            same = true;
            i = 0;
            continue;
        }
        if (i >= base.size() || (*d == '#' ? base[i] < '1' || base[i] > '9' : fold(base[i]) != *d))
            same = false;
        ++i;
    }
    return false;
}

// An Amiga song's name, "mod.title" with nothing after the title: the
// title, which names the song; empty for any other name.
constexpr std::string_view amiga_title(std::string_view file) {
    if (file.size() < 5 || fold(file[0]) != 'M' || fold(file[1]) != 'O' || fold(file[2]) != 'D' ||
        file[3] != '.')
        return {};
    for (std::size_t i = 4; i < file.size(); ++i)
        if (file[i] == '.') return {};
    return file.substr(4);
}

// A unique name's n-th try, written into out (which holds 8): the base as
// it stands for 0; else as many of its first characters as leave room for
// '~' and n within 8 ("beyond~1", "beyon~10"). Its length.
constexpr std::size_t tilde_name(std::string_view base, unsigned n, std::span<char, 8> out) {
    std::array<char, 20> digits;
    const std::string_view num = n == 0 ? std::string_view() : decimal(n, digits);
    const std::size_t room = num.size() < 7 ? 7 - num.size() : 0;
    const std::size_t keep = n == 0 ? base.size() : base.size() < room ? base.size() : room;
    std::size_t len = 0;
    for (std::size_t i = 0; i < keep && len < 8; ++i) out[len++] = base[i];
    if (n == 0) return len;
    out[len++] = '~';
    for (char c : num) out[len++] = c;
    return len;
}

// A unique name: the first of base's tries (tilde_name) with ext behind
// it that is no device's and that free takes (free(name) says whether the
// name is free, and may take it), written into out with a NUL after it;
// its length, or 0 when none of the first tries is free.
template <class Free>
constexpr std::size_t first_free(std::string_view base, std::string_view ext, unsigned tries,
                                 std::span<char, 13> out, Free&& free) {
    if (ext.size() > 4) return 0; // an 8.3 name's ".EXT"
    for (unsigned n = 0; n < tries; ++n) {
        std::size_t len = tilde_name(base, n, out.first<8>());
        if (is_device({out.data(), len})) continue;
        for (char c : ext) out[len++] = c;
        out[len] = 0;
        if (free(std::string_view(out.data(), len))) return len;
    }
    return 0;
}

// The DOS build's: where the file-name part starts.
constexpr std::size_t dos_name_start(std::string_view path) {
    return name_start(path, name_rules::dos);
}

// The DOS build's: writes the name and a NUL into out; returns its length,
// or 0 when arg has no file-name part to build on or out is too small.
constexpr std::size_t dos_output_name(std::string_view arg, std::string_view ext,
                                      std::span<char> out) {
    const std::size_t cut = dos_name_start(arg);
    const std::string_view base = output_base<name_count::bytes>(arg.substr(cut));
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
