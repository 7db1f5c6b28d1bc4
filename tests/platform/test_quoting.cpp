#include "quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(std::string_view s) {
    std::string out;
    plat::shown_name(s, [&](std::string_view p) { out += p; });
    return out;
}

std::string json(std::string_view s) {
    std::string out;
    plat::json_string(s, [&](std::string_view p) { out += p; });
    return out;
}

TEST(Quoting, NamesOnALine) {
    const struct {
        std::string_view name, line;
    } cases[] = {
        {"song.mod", "song.mod"},
        // Quotes and backslashes alone need none: the name is one line.
        {"it's \\ \"x\".mod", "it's \\ \"x\".mod"},
        {"m\xc3\xbcsik.mod", "m\xc3\xbcsik.mod"},
        {"a\nb.mod", "'a\\nb.mod'"},
        {"\t\r\a\b\f\v", "'\\t\\r\\a\\b\\f\\v'"},
        {"x\x1b[31m.mod", "'x\\033[31m.mod'"},
        {std::string_view("n\0l", 3), "'n\\000l'"},
        {"del\x7f", "'del\\177'"},
        // Once quoted, a quote or backslash of the name is escaped, so the
        // name reads back one way.
        {"it's\n\\", "'it\\'s\\n\\\\'"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(shown(c.name), c.line);
    }
}

TEST(Quoting, JsonStrings) {
    const struct {
        std::string_view name, json;
    } cases[] = {
        {"song.KST", "\"song.KST\""},
        {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"a\nb\x1b\x7f", "\"a\\u000ab\\u001b\\u007f\""},
        // UTF-8 characters as they are, of two, three and four bytes.
        {"\xc3\xbc\xe2\x99\xab\xf0\x9f\x8e\xb5", "\"\xc3\xbc\xe2\x99\xab\xf0\x9f\x8e\xb5\""},
        // A byte of no character, as the code point of its value: a lone
        // continuation byte, a lead byte cut short, an overlong form, a
        // UTF-16 surrogate, a code point above U+10FFFF.
        {"\xff\x80", "\"\\u00ff\\u0080\""},
        {"x\xe2\x99", "\"x\\u00e2\\u0099\""},
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        EXPECT_EQ(json(c.name), c.json);
    }
}

} // namespace
