#include "modfmt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

using bytes = std::array<mod::u8, mod::cell_size>;

std::string hex(const bytes& b) {
    char s[16];
    std::snprintf(s, sizeof s, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
    return s;
}

bytes stored(const mod::cell& c) {
    bytes b{};
    mod::store_cell(b.data(), c);
    return b;
}

TEST(ModCell, FieldsStandWhereTheCellKeepsThem) {
    struct cell_case {
        bytes raw;
        mod::cell fields; // sample, period, effect, param
    };
    const cell_case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, {0x00, 0, 0x0, 0x00}},
        {{0x03, 0x58, 0x1C, 0x40}, {0x01, 856, 0xC, 0x40}},
        {{0x13, 0x58, 0xA5, 0x30}, {0x1A, 856, 0x5, 0x30}},
        {{0x00, 0x71, 0x0B, 0x10}, {0x00, 113, 0xB, 0x10}},
        {{0x06, 0xB0, 0xF3, 0x00}, {0x0F, 1712, 0x3, 0x00}},
        // The high nibbles: sample 16 and more, the period's top bits.
        {{0x10, 0x00, 0x00, 0x00}, {0x10, 0, 0x0, 0x00}},
        {{0xF0, 0x00, 0xF0, 0xFC}, {0xFF, 0, 0x0, 0xFC}},
        {{0x0F, 0xFF, 0x0F, 0xFF}, {0x00, 0xFFF, 0xF, 0xFF}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFFF, 0xF, 0xFF}},
    };
    for (const auto& c : cases) {
        const mod::cell got = mod::load_cell(c.raw.data());
        EXPECT_EQ(got.sample, c.fields.sample) << hex(c.raw);
        EXPECT_EQ(got.period, c.fields.period) << hex(c.raw);
        EXPECT_EQ(got.effect, c.fields.effect) << hex(c.raw);
        EXPECT_EQ(got.param, c.fields.param) << hex(c.raw);
        EXPECT_EQ(hex(stored(c.fields)), hex(c.raw));
    }
}

TEST(ModCell, EveryCellComesBackAsItWas) {
    // Bytes 0 and 2 hold the split fields, all their pairs; bytes 1 and 3
    // each stand whole in one field, so a few values of them do.
    for (unsigned b0 = 0; b0 < 256; ++b0)
        for (unsigned b2 = 0; b2 < 256; ++b2)
            for (const mod::u8 whole : {0x00, 0x5A, 0xFF}) {
                const bytes b{static_cast<mod::u8>(b0), whole, static_cast<mod::u8>(b2),
                              static_cast<mod::u8>(~whole)};
                const mod::cell c = mod::load_cell(b.data());
                ASSERT_EQ(hex(stored(c)), hex(b));
                ASSERT_TRUE(mod::load_cell(stored(c).data()) == c) << hex(b);
            }
}

TEST(ModCell, BitsBeyondAFieldAreDropped) {
    // A period above 12 bits or an effect above 4 must not spill into the
    // sample number's nibbles.
    EXPECT_EQ(hex(stored({0x21, 0x1ABC, 0x1C, 0x40})), hex(stored({0x21, 0xABC, 0xC, 0x40})));
    EXPECT_EQ(hex(stored({0x00, 0xF000, 0xF0, 0x00})), hex(bytes{}));
}

} // namespace
