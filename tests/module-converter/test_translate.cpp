/*
 * Checks how a four-byte MOD cell becomes a five-byte module event, and the period lookup beneath
 * that. A table of cells pins down notes, sample numbers, effects and the mark of the opening row;
 * a sweep over patterns and rows then shows that the mark appears at a single place. The lookup is
 * compared with a plain search for every non-zero 16-bit period, and its ties and limits stand
 * again as literal values, so that an error shared by search and lookup would still show.
 */
#include "translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using kst::event;
using cell = std::array<kst::u8, mod::cell_size>; // as the MOD stores it

// Goes through mod::load_cell, so the cells in the tests are in the MOD's own byte order and the
// unpacking is tested along with the translation.
event translate(const cell& c, kst::u8 pattern, kst::u8 row, kst::u8 first_order) {
    return kst::translate_cell(mod::load_cell(c.data()), pattern, row, first_order);
}

struct translate_case {
    cell in;
    bool opening_row;
    event want;
};

// Gives the event as text, so that a failed comparison prints all five bytes of both sides.
std::string hex(const event& e) {
    char b[32];
    std::snprintf(b, sizeof b, "%02X %02X %02X %02X %02X", e.note, e.sample, e.effects, e.lowparam,
                  e.highparam);
    return b;
}

TEST(TranslateCell, CellsToEvents) {
    // In 13 58 A5 30 the period is 0x358, or 856, entry 13 (0x0D). The sample number joins the 1
    // of the first byte to the A of the third: 0x1A. Effect 5 becomes 0xA3, with its 0x30 in the
    // second parameter. A set volume is held at 64 and gets 166 added: 0x40, 0x41 and 0xFF all
    // give 230 (0xE6), and 0x00 gives 0xA6.
    const translate_case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, false, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x03, 0x58, 0x00, 0x00}, false, {0x0D, 0x00, 0x00, 0x00, 0x00}}, // 856
        {{0x00, 0x71, 0x00, 0x00}, false, {0x30, 0x00, 0x00, 0x00, 0x00}}, // 113
        {{0x03, 0x8A, 0x00, 0x00}, false, {0x0C, 0x00, 0x00, 0x00, 0x00}}, // 906, entry 12
        {{0x03, 0xC0, 0x00, 0x00}, false, {0x00, 0x00, 0x00, 0x00, 0x00}}, // 960, entry 11
        {{0x00, 0x6B, 0x00, 0x00}, false, {0x00, 0x00, 0x00, 0x00, 0x00}}, // 107, entry 49
        {{0x03, 0x59, 0x00, 0x00}, false, {0x0D, 0x00, 0x00, 0x00, 0x00}}, // 857, nearest 856
        {{0x03, 0x40, 0x00, 0x00}, false, {0x0E, 0x00, 0x00, 0x00, 0x00}}, // 832: tie, 808 wins
        {{0x13, 0x58, 0xA5, 0x30}, false, {0x0D, 0x1A, 0xA3, 0x00, 0x30}},
        {{0x01, 0xAC, 0x1C, 0x40}, false, {0x19, 0x01, 0x0C, 0xE6, 0x00}},
        {{0x01, 0xAC, 0x1C, 0x41}, false, {0x19, 0x01, 0x0C, 0xE6, 0x00}},
        {{0x01, 0xAC, 0x1C, 0xFF}, false, {0x19, 0x01, 0x0C, 0xE6, 0x00}},
        {{0x01, 0xAC, 0x1C, 0x00}, false, {0x19, 0x01, 0x0C, 0xA6, 0x00}},
        {{0x00, 0x00, 0x0B, 0x10}, false, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x06, 0x03}, false, {0x00, 0x00, 0xA4, 0x00, 0x03}},
        {{0x00, 0x00, 0x03, 0x00}, false, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x03, 0x10}, false, {0x00, 0x00, 0x03, 0x10, 0x00}},
        {{0x00, 0x00, 0x0E, 0x91}, false, {0x00, 0x00, 0x0E, 0x91, 0x00}},
        // A sample number has five bits, as in a 31-sample MOD.
        {{0xF0, 0x00, 0xF0, 0xFC}, false, {0x00, 0x1F, 0x00, 0xFC, 0x00}},
        {{0x20, 0x00, 0x10, 0x00}, false, {0x00, 0x01, 0x00, 0x00, 0x00}}, // 0x21
        {{0x10, 0x00, 0xF0, 0x00}, false, {0x00, 0x1F, 0x00, 0x00, 0x00}}, // 0x1F stays
        // The opening-row mark comes before the rewriting, so none applies.
        {{0x00, 0x00, 0x00, 0x00}, true, {0x00, 0x00, 0xE0, 0x00, 0x02}},
        {{0x01, 0xAC, 0x1C, 0x40}, true, {0x19, 0x01, 0xEC, 0x40, 0x02}},
        {{0x00, 0x00, 0x0B, 0x10}, true, {0x00, 0x00, 0xEB, 0x10, 0x02}},
        {{0x00, 0x00, 0x06, 0x03}, true, {0x00, 0x00, 0xE6, 0x03, 0x02}},
        {{0x13, 0x58, 0xA5, 0x30}, true, {0x0D, 0x1A, 0xE5, 0x30, 0x02}},
        {{0x00, 0x00, 0x03, 0x00}, true, {0x00, 0x00, 0xE3, 0x00, 0x02}},
    };
    for (const auto& c : cases) {
        // Row 0 of pattern 7 is the opening row when 7 is the first order; pattern 3, row 5
        // differs in both, so no mark is due there.
        event got = c.opening_row ? translate(c.in, 7, 0, 7) : translate(c.in, 3, 5, 7);
        char in[16];
        std::snprintf(in, sizeof in, "%02X %02X %02X %02X", c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(hex(got), hex(c.want))
            << "cell " << in << (c.opening_row ? " (opening row)" : "");
    }
}

TEST(TranslateCell, MarkOnlyOnRowZeroOfTheFirstOrderedPattern) {
    // A blank cell translates to zeros, so a non-zero byte found below can come from the mark
    // alone.
    const cell blank{};
    for (int p = 0; p < 64; ++p)
        for (int r = 0; r < 64; ++r) {
            event e = translate(blank, static_cast<kst::u8>(p), static_cast<kst::u8>(r), 5);
            bool marked = p == 5 && r == 0;
            EXPECT_EQ(e.effects, marked ? 0xE0 : 0x00) << "pattern " << p << " row " << r;
            EXPECT_EQ(e.highparam, marked ? 2 : 0) << "pattern " << p << " row " << r;
        }
}

TEST(TranslateCell, LookupCoversEntries12To48Only) {
    for (int n = 1; n <= 60; ++n) {
        int want = n >= 12 && n <= 48 ? n : 0;
        // Entries count from 1 and the array from 0. An exact period finds its own entry, so this
        // tests the range by itself.
        EXPECT_EQ(kst::note_of(kst::periods[n - 1]), want) << "entry " << n;
    }
}

// Every period against a plain search of all 60 entries: the nearest one,
// the shorter period on a tie, kept only within entries 12 to 48.
TEST(TranslateCell, EveryPeriodTakesItsNearestEntry) {
    // The counter is wider than 16 bits because a kst::u16 would wrap at 0xFFFF and never end the
    // loop. Period 0 means no note and is checked after it.
    for (unsigned v = 1; v <= 0xFFFF; ++v) {
        int best = 0;
        for (int n = 1; n <= 60; ++n) {
            const int d = std::abs(static_cast<int>(v) - kst::periods[n - 1]);
            // While best is 0 there is no entry yet; the index falls back to 0 so that nothing
            // before the table is read.
            const int bd = std::abs(static_cast<int>(v) - kst::periods[best > 0 ? best - 1 : 0]);
            if (best == 0 || d <= bd) best = n; // later entries are shorter: they win a tie
        }
        const auto p = static_cast<kst::u16>(v);
        // An ASSERT stops at the first wrong period, where an EXPECT could print thousands of
        // failures.
        ASSERT_EQ(kst::nearest_entry(p), best) << "period " << v;
        ASSERT_EQ(kst::note_of(p), best >= 12 && best <= 48 ? best : 0) << "period " << v;
    }
    EXPECT_EQ(kst::note_of(0), 0);
}

// nearest_entry also names entries outside 12 to 48, and note_of turns those into 0. Period 934 is
// 28 away from 906 but 26 from 960, so its entry is 11 and its note 0.
TEST(TranslateCell, NearestEntryAtTheEdges) {
    const struct {
        kst::u16 period;
        int entry, note;
    } cases[] = {
        {1, 60, 0},    {57, 60, 0},   {110, 49, 0},  // 110 ties 113 and 107: 107 wins
        {111, 48, 48}, {116, 48, 48}, {117, 47, 47}, // 117 is nearer 120
        {933, 12, 12}, {934, 11, 0},  {935, 11, 0},  // 933 ties 906 and 960: 906 wins
        {4095, 1, 0},  {1712, 1, 0},  {880, 13, 13}, // 880 is nearer 856 than 906
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kst::nearest_entry(c.period), c.entry) << "period " << c.period;
        EXPECT_EQ(kst::note_of(c.period), c.note) << "period " << c.period;
    }
}

} // namespace
