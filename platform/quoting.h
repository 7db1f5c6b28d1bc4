// Names as they are shown where their bytes could do harm: a JSON string
// that any reader takes, whatever bytes the name holds, and a name on a
// line of the terminal that holds a newline or an escape byte. Each is
// handed out as pieces to a put(std::string_view). Freestanding.
#pragma once

#include <cstddef>
#include <string_view>

namespace plat {

// The length of the UTF-8 sequence at s[i], or 0 where none begins: JSON
// is UTF-8, and a name in it keeps its characters where it has any.
constexpr std::size_t utf8_at(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const std::size_t n = c < 0x80                ? 1
                          : c >= 0xC2 && c < 0xE0 ? 2
                          : c >= 0xE0 && c < 0xF0 ? 3
                          : c >= 0xF0 && c < 0xF5 ? 4
                                                  : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Overlong forms, UTF-16 surrogates and code points above U+10FFFF.
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
    return n;
}

// s as a JSON string with its quotes: its UTF-8 characters as they are,
// and a control byte, or a byte no character holds, as \u00XX, the code
// point of the same value (as the module's own texts are written).
template <class Put> void json_string(std::string_view s, Put&& put) {
    constexpr char digits[] = "0123456789abcdef";
    put("\"");
    std::size_t from = 0, i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c >= 0x20 && c != 0x7F && c != '"' && c != '\\' ? utf8_at(s, i) : 0;
        if (n) {
            i += n;
            continue;
        }
        put(s.substr(from, i - from));
        if (c == '"' || c == '\\') {
            const char e[] = {'\\', static_cast<char>(c)};
            put(std::string_view(e, 2));
        } else {
            const char e[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            put(std::string_view(e, 6));
        }
        from = ++i;
    }
    put(s.substr(from));
    put("\"");
}

// Whether a name holds a byte the terminal would act on, not show.
constexpr bool has_control(std::string_view s) {
    for (char ch : s)
        if (const auto c = static_cast<unsigned char>(ch); c < 0x20 || c == 0x7F) return true;
    return false;
}

// A name as the line shows it: as it is, or, where it holds a control
// byte, in single quotes with that byte escaped as C writes it ('a\nb.mod',
// 'x\033.mod'), so that every message stays one line and shows the name.
template <class Put> void shown_name(std::string_view s, Put&& put) {
    if (!has_control(s)) return put(s);
    put("'");
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        constexpr std::string_view named = "a\ab\bt\tn\nv\vf\fr\r";
        char e[4] = {'\\', 0, 0, 0};
        std::size_t n = 2;
        if (c == '\\' || c == '\'') {
            e[1] = static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            const std::size_t k = named.find(static_cast<char>(c));
            if (k != std::string_view::npos && k % 2 == 1) {
                e[1] = named[k - 1];
            } else {
                e[1] = static_cast<char>('0' + (c >> 6));
                e[2] = static_cast<char>('0' + (c >> 3 & 7));
                e[3] = static_cast<char>('0' + (c & 7));
                n = 4;
            }
        } else {
            continue;
        }
        put(s.substr(from, i - from));
        put(std::string_view(e, n));
        from = i + 1;
    }
    put(s.substr(from));
    put("'");
}

} // namespace plat
