// A program's help as both systems lay it out: a line for each argument and
// option, the words in one column. The DOS lines every program shares are
// here; the host's are the host's (host/cli.cpp).
// Freestanding.
#pragma once

#include "program.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace drv {

// Lays lines out as a help shows them: each name from the third column,
// its words two columns after the longest name; a '\n' in the words goes
// on below, in their column. Writes into out unless it is null; the length.
constexpr std::size_t lay_out(std::span<const help_line> lines, char* out) {
    std::size_t col = 0;
    for (const help_line& l : lines) col = l.name.size() > col ? l.name.size() : col;
    col += 4;
    std::size_t n = 0;
    auto put = [&](char c, std::size_t times = 1) {
        for (; times; --times, ++n)
            if (out) out[n] = c;
    };
    for (const help_line& l : lines) {
        put(' ', 2);
        for (char c : l.name) put(c);
        put(' ', col - 2 - l.name.size());
        for (char c : l.help) {
            put(c);
            if (c == '\n') put(' ', col);
        }
        put('\n');
    }
    return n;
}

namespace dos_lines {

// Words put together at compile time, for a line that names the
// program's own.
struct words {
    char c[160] = {};
    std::size_t n = 0;
    constexpr words& operator+=(std::string_view s) {
        for (char ch : s) c[n++] = ch;
        return *this;
    }
    constexpr words& operator+=(char ch) {
        c[n++] = ch;
        return *this;
    }
    constexpr std::string_view view() const { return {c, n}; }
};

// The DOS help after the usage line: the file's line, the folder's for a
// program that writes files, the program's options DOS takes (as
// "/NAME"), /U and /DRYRUN, and /?.
constexpr std::size_t lay_out(const program& p, char* out) {
    const bool writes = !p.ext.empty();
    std::array<help_line, 16> lines{};
    std::size_t n = 0;
    lines[n++] = p.help->dos_file;
    words folder;
    if (writes) {
        folder += "the folder the ";
        folder += p.noun;
        folder += "s go into; without it, beside each ";
        folder += p.input;
        // A file the host replaces on -f alone DOS never does.
        if (!p.kept.empty()) {
            folder += "\n(a ";
            folder += p.noun;
            folder += " already there is never replaced: it may be your own)";
        }
        lines[n++] = {.name = "FOLDER", .help = folder.view()};
    }
    std::array<words, 8> names{};
    for (std::size_t i = 0, k = 0; p.flags && p.flags[i].name; ++i) {
        if (!p.flags[i].on_dos) continue;
        words& w = names[k++];
        w += '/';
        for (const char* s = p.flags[i].name; *s; ++s)
            w += *s >= 'a' && *s <= 'z' ? char(*s - 'a' + 'A') : *s;
        lines[n++] = {.name = w.view(), .help = p.flags[i].help};
    }
    if (writes) {
        lines[n++] = {.name = "/U", .help = "a name of its own for each output, no file replaced"};
        lines[n++] = {.name = "/DRYRUN",
                      .help = "check every file, say what would be written, write nothing"};
    }
    lines[n++] = {.name = "/?", .help = "this help"};
    return drv::lay_out(std::span(lines.data(), n), out);
}

// The program as DOS runs it: its help laid out here, at compile time, and
// of its options only those DOS takes, by name, with no words: neither
// the host's texts nor the lines' pieces take room in the program. The
// bits of given are then those of DOS's list, which has asks by name.
template <const program& p> struct made {
    static constexpr std::size_t size = lay_out(p, nullptr);
    static constexpr std::array<char, size> help = [] {
        std::array<char, size> t{};
        lay_out(p, t.data());
        return t;
    }();
    static constexpr std::size_t count = [] {
        std::size_t k = 0;
        for (std::size_t i = 0; p.flags && p.flags[i].name; ++i) k += p.flags[i].on_dos;
        return k;
    }();
    static constexpr std::array<option, count + 1> flags = [] {
        std::array<option, count + 1> f{};
        std::size_t k = 0;
        for (std::size_t i = 0; p.flags && p.flags[i].name; ++i)
            if (p.flags[i].on_dos) f[k++] = {.name = p.flags[i].name, .on_dos = true};
        return f;
    }();
    static constexpr program value = [] {
        program q = p;
        // The host's texts: DOS says its own usage line.
        q.usage = {};
        q.input = {};
        q.help = nullptr;
        q.dos_help = {help.data(), help.size()};
        q.flags = count ? flags.data() : nullptr;
        return q;
    }();
};

} // namespace dos_lines

// The program as this system runs it; the host lays its help out when
// asked.
#ifdef KST_FOR_DOS
template <const program& p> inline constexpr const program& built = dos_lines::made<p>::value;
#else
template <const program& p> inline constexpr const program& built = p;
#endif

} // namespace drv
