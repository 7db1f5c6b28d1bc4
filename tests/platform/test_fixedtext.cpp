// Fixed-buffer messages: numbers of either width print in full in every
// build, the DOS one without a 64-bit division, and a number that does not
// fit is never half printed.
#include "fixedtext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

TEST(FixedText, NumbersAndCutting) {
    plat::fixed_text<64> t;
    t << "a " << 0u << " " << 9u << " " << 10u << " " << 4294967295u;
    EXPECT_EQ(t.view(), "a 0 9 10 4294967295");
    plat::fixed_text<5> cut;
    cut << "abc" << 12345u;
    EXPECT_EQ(cut.view(), "abc");
}

TEST(FixedText, PrintsEachWidthInFull) {
    const struct {
        std::uint64_t v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {10, "10"},
        {0xFFFFFFFFu, "4294967295"},
        {0x100000000u, "4294967296"},
        {0x10000FFFFu, "4295032831"}, // the low half's top 16 bits empty
        {1'000'000'000'000'000'000u, "1000000000000000000"},
        {0xFFFFFFFFFFFFFFFFu, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        plat::fixed_text<20> t;
        t << c.v;
        EXPECT_EQ(t.view(), c.text);
        if (c.v <= 0xFFFFFFFFu) {
            plat::fixed_text<20> narrow;
            narrow << static_cast<std::uint32_t>(c.v);
            EXPECT_EQ(narrow.view(), c.text);
        }
    }
}

// Against the host's own 64-bit division, where the 16-bit steps carry
// most: divisors at both ends, dividends whose halves are full or empty.
TEST(FixedText, DividesInThirtyTwoBitSteps) {
    const std::uint64_t ns[] = {0,
                                1,
                                0xFFFF,
                                0x10000,
                                0xFFFFFFFFu,
                                0x100000000u,
                                0xFFFF0000FFFF0000u,
                                0xFFFFFFFFFFFFFFFFu,
                                0x8000000000000000u};
    const std::uint16_t ds[] = {1, 2, 3, 10, 0x7FFF, 0xFFFE, 0xFFFF};
    for (std::uint64_t n : ns)
        for (std::uint16_t d : ds) {
            const plat::quotient x = plat::divide(n, d);
            EXPECT_EQ(x.q, n / d) << n << " / " << d;
            EXPECT_EQ(x.r, n % d) << n << " % " << d;
        }
    static_assert(plat::divide(0xFFFFFFFFFFFFFFFFu, 10).r == 5);
}

// What does not fit: the text stops before the number, and nothing after
// it is added, so no shorter piece reads as if it followed the text.
TEST(FixedText, LeavesOutANumberThatDoesNotFit) {
    using plat::fixed_text;
    auto text = [](const auto& t) { return std::string(t.view()); };
    const struct {
        const char* what;
        std::string got;
        const char* want;
    } cases[] = {
        {"fits exactly", text(fixed_text<6>() << "ab" << 1234u), "ab1234"},
        {"one digit too many", text(fixed_text<6>() << "ab" << 12345u << "c"), "ab"},
        {"a 64-bit number too wide", text(fixed_text<9>() << std::uint64_t{0x100000000u} << "x"),
         ""},
        {"a text cut, then a number", text(fixed_text<4>() << "abcdef" << 1u), "abcd"},
        {"a number after a text that fits", text(fixed_text<4>() << "abcd" << 1u), "abcd"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    // Cleared, the buffer takes what fits again.
    fixed_text<4> t;
    t << 12345u << "ab";
    EXPECT_EQ(text(t), "");
    t.clear();
    t << 1234u;
    EXPECT_EQ(text(t), "1234");
}

// Widths and hexadecimal as printf gives them, which the host's kstdump
// printed before: a number wider than its columns is never cut.
TEST(FixedText, PadsAndPrintsHexAsPrintfDoes) {
    const struct {
        std::uint32_t v;
        std::size_t width;
    } cases[] = {{0, 0},     {0, 2},       {7, 2},           {10, 2},
                 {255, 2},   {256, 2},     {4095, 3},        {0xE9, 4},
                 {65535, 6}, {1048572, 7}, {0xFFFFFFFFu, 4}, {0xFFFFFFFFu, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.v) + " in " + std::to_string(c.width));
        const int w = static_cast<int>(c.width);
        char want[4][40];
        std::snprintf(want[0], sizeof want[0], "%*u", w, c.v);
        std::snprintf(want[1], sizeof want[1], "%0*u", w, c.v);
        std::snprintf(want[2], sizeof want[2], "%0*X", w, c.v);
        std::snprintf(want[3], sizeof want[3], "%0*x", w, c.v);
        plat::fixed_text<40> t[4];
        t[0] << plat::padded{c.v, c.width};
        t[1] << plat::padded{c.v, c.width, '0'};
        t[2] << plat::hex{c.v, c.width};
        t[3] << plat::hex{c.v, c.width, true};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i].view(), want[i]) << i;
    }
    plat::fixed_text<8> cut;
    cut << "ab" << plat::padded{1, 7} << "c";
    EXPECT_EQ(cut.view(), "ab") << "the fill counts as the number's";
    cut.clear();
    cut << plat::hex{0xABC} << plat::hex{0, 2} << plat::hex{0xDEADBEEF};
    EXPECT_EQ(cut.view(), "ABC00");
}

} // namespace
