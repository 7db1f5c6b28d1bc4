/*
 * Reads small MOD images back and compares the resulting song with worked-out values, then
 * compares the warnings with their full wording. The early tests look at fields: padded texts,
 * sample headers, placement and the order list. The later ones run tables whose images differ in a
 * few cells or bytes, so that the count, the first place named and the order of the warnings can
 * be traced by hand. Row 0 of the first order's pattern, the opening-row mark, has rules of its
 * own, which is why the tables put cells both on it and beside it. The last test calls read_mod
 * directly to keep the song after a refusal.
 */
#include "convert.h"
#include "errors.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modread.h"

#include <gtest/gtest.h>

namespace {

using testing_support::mod_builder;

// A refusal leaves here as an exception, which takes the half-read song with it; a test that needs
// the report after one has to call kst::read_mod instead.
kst::song read(const std::vector<kst::u8>& bytes) {
    plat::mem_source src(bytes);
    return testing_support::read_song(src);
}

std::string str(const kst::text& t) {
    return std::string(t.begin(), t.end());
}

TEST(ReadMod, TextsStopAtTheFirstNulAndArePaddedWithSpaces) {
    struct text_case {
        std::string raw; // as stored, at most 20/22 bytes
        std::string title, name;
    };
    // The same raw text goes into the title, which stores 20 bytes, and into a sample name, which
    // stores 22; both come out 32 wide. The 22 letters therefore lose U and V in the title (20 +
    // 12 spaces) but stay whole in the name (22 + 10 spaces). The text with a zero inside is given
    // its length of 7, or the literal would end at "AB" and the bytes behind the zero would go
    // untested.
    const text_case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST" + std::string(12, ' '),
         "ABCDEFGHIJKLMNOPQRST" + std::string(12, ' ')},
        {std::string("AB\0DEFG", 7), "AB" + std::string(30, ' '), "AB" + std::string(30, ' ')},
        {"", std::string(32, ' '), std::string(32, ' ')},
        {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRST" + std::string(12, ' '),
         "ABCDEFGHIJKLMNOPQRSTUV" + std::string(10, ' ')},
    };
    for (const auto& c : cases) {
        auto s = read(mod_builder().title(c.raw).sample(1, c.raw, 0).bytes());
        EXPECT_EQ(str(s.title), c.title) << c.raw;
        EXPECT_EQ(str(s.sampinfo[1].name), c.name) << c.raw;
    }
}

TEST(ReadMod, SampleHeaderFields) {
    struct field_case {
        // In bytes, unlike the two repeat fields, which are in words of two bytes as a MOD stores
        // them.
        kst::u32 length;
        kst::u8 volume;
        kst::u16 repeat_offset, repeat_length;
        // The stored volume, held at 64, plus 166: 0 gives 166, 32 gives 198, and 64 and above
        // give 230.
        kst::u8 want_volume;
        kst::u32 want_loop_start, want_loop_end;
        // 8 for a sample that loops, 0 for one that does not. Without a loop the end is 0 too,
        // while the start is still carried.
        kst::u8 want_flags;
    };
    // Words are doubled first and then held to the sample's length. Offset 100 with 50 words gives
    // 200 to 300. Offset 400 with 200 would give 800 to 1200 and stops at 1000. Offset 499 with 2
    // gives 998 to 1002, cut to 998 to 1000, a single word, so there is no loop; offset 498 keeps
    // two words and loops. In the large cases 40000 + 30000 words is more than 16 bits hold, so
    // the sum must be made in a wider type or the end would wrap to a small number.
    const field_case cases[] = {
        {9320, 0, 100, 50, 166, 200, 300, 8},
        {1000, 32, 100, 1, 198, 200, 0, 0}, // repeat length 1: no loop, start kept
        {100, 64, 0, 0, 230, 0, 0, 0},
        {1000, 64, 100, 0, 230, 200, 0, 0}, // repeat length 0: no loop either
        {100, 64, 0, 2, 230, 0, 4, 8},
        // Loops stay inside their sample.
        {1000, 64, 400, 200, 230, 800, 1000, 8}, // runs past the end: stops there
        // Cut by the end to one word: none, which is all a MOD could say of it.
        {1000, 64, 499, 2, 230, 998, 0, 0},
        {1000, 64, 498, 2, 230, 996, 1000, 8},
        {1000, 64, 500, 2, 230, 1000, 0, 0}, // starts at the end: none
        {1000, 64, 600, 10, 230, 1000, 0, 0},
        {0, 64, 0, 50, 230, 0, 0, 0}, // an empty sample has none
        // Volumes above 64 are held at 64.
        {100, 65, 0, 1, 230, 0, 0, 0},
        {100, 90, 0, 1, 230, 0, 0, 0},
        {100, 255, 0, 1, 230, 0, 0, 0},
        // 64 KiB and more are carried whole, loop points too.
        {131070, 64, 40000, 25535, 230, 80000, 131070, 8},
        {131070, 64, 40000, 30000, 230, 80000, 131070, 8},
        {65536, 64, 32768, 1, 230, 65536, 0, 0},
    };
    for (const auto& c : cases) {
        auto s = read(mod_builder()
                          .sample(1, "x", c.length, c.volume, c.repeat_offset, c.repeat_length)
                          .bytes());
        const kst::sample& si = s.sampinfo[1];
        SCOPED_TRACE("length " + std::to_string(c.length) + " repeat " +
                     std::to_string(c.repeat_offset) + "," + std::to_string(c.repeat_length));
        EXPECT_EQ(si.length, c.length);
        EXPECT_EQ(si.volume, c.want_volume);
        EXPECT_EQ(si.loop_start, c.want_loop_start);
        EXPECT_EQ(si.loop_end, c.want_loop_end);
        EXPECT_EQ(si.loop_flags, c.want_flags);
        // Sample 1 is the only one with a length, so the total shows whether a length of 65536 or
        // more survived uncut.
        EXPECT_EQ(s.total, c.length);
    }
}

TEST(ReadMod, TotalCountsEverySampleAndZeroLengthSamplesArePlaced) {
    mod_builder b;
    b.sample(1, "a", 1000).sample(2, "empty", 0).sample(31, "z", 2);
    auto s = read(b.bytes());
    EXPECT_EQ(s.total, 1002u);
    EXPECT_TRUE(s.sampinfo[2].placed);
    // Placement starts at 32, so sample 1 takes 32 to 1032. The empty sample gets the next free
    // position as both start and end and uses no room, which leaves sample 31 the same start.
    EXPECT_EQ(s.sampinfo[2].start, 1032u);
    EXPECT_EQ(s.sampinfo[2].end, 1032u);
    EXPECT_EQ(s.sampinfo[31].start, 1032u);
}

TEST(ReadMod, OrderListAndMaxpat) {
    struct order_case {
        const char* what;
        int songlen;
        std::vector<std::pair<int, kst::u8>> entries;
        int want_played; // entries kept; the rest are 0xFF
        int want_maxpat;
    };
    // The highest pattern is taken from all 128 stored entries, not only the played ones. With
    // song length 2 and pattern 9 at entry 100, two orders are kept but maxpat is 9, because ten
    // patterns lie in the file ahead of the sample data.
    const order_case cases[] = {
        {"plain", 3, {{0, 2}, {1, 0}, {2, 1}}, 3, 2},
        {"higher pattern past the song length", 2, {{0, 1}, {1, 0}, {100, 9}}, 2, 9},
        {"song length 0 counts as 128", 0, {{0, 3}, {127, 4}}, 128, 4},
        {"song length above 128 counts as 128", 200, {{0, 3}, {127, 4}}, 128, 4},
        {"all zero", 1, {}, 1, 0},
    };
    for (const auto& c : cases) {
        mod_builder b;
        for (auto [i, p] : c.entries) b.order(i, p);
        b.songlen(static_cast<kst::u8>(c.songlen));
        std::vector<kst::u8> bytes = b.bytes();
        auto s = read(bytes);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.maxpat, c.want_maxpat);
        // The order list starts at 20 + 31 * 30 + 2 = 952: the title, the sample records and two
        // single bytes come before it.
        EXPECT_EQ(s.first_order, bytes[952]);
        // The song has 256 order entries where the MOD stores 128. The image is read only below
        // want_played, at most 128, so the index stays inside the stored list.
        for (int i = 0; i < 256; ++i) {
            kst::u8 want = i < c.want_played ? bytes[952 + i] : 0xFF;
            ASSERT_EQ(s.orders[i], want) << "entry " << i;
        }
        // Patterns are counted from 0, hence the + 1: maxpat 9 puts the samples at 1084 + 10 *
        // 1024 = 11324. A maxpat taken from the played orders alone would read pattern bytes as
        // sample data.
        EXPECT_EQ(s.sample_data, 1084u + 1024u * (c.want_maxpat + 1));
    }
}

} // namespace

namespace {

using testing_support::mod_builder;

// The warnings each decision gives, exactly as the user reads them.
TEST(ReadMod, WarningsSayWhatTheModuleCannotHold) {
    // The pokes at 20 + 30 * (n - 1) + 24 set the finetune of sample n. It is a signed number of
    // four bits: 0x0F reads as -1, 0x08 as -8 and 2 as +2. Samples of length 0 get no warning for
    // finetune or volume, since nothing of them is heard. Among the periods, 856, 850 and 118
    // pass, while 960 is too low a note and 108 too high.
    const struct {
        const char* what;
        std::vector<kst::u8> file;
        // The complete list in order. An empty one means that the file must convert without a
        // word.
        std::vector<std::string> want;
    } cases[] = {
        {"notes in range, finetuned periods included",
         mod_builder()
             .sample(1, "a", 100)
             .cell(0, 0, 0, 856, 1, 0, 0)
             .cell(0, 1, 0, 850, 1, 0, 0)
             .cell(0, 2, 0, 118, 1, 0, 0)
             .bytes(),
         {}},
        {"notes beyond the range, the first named",
         mod_builder()
             .sample(1, "a", 100)
             .orders({0, 1})
             .cell(0, 7, 2, 960, 1, 0, 0)
             .cell(1, 0, 0, 1712, 1, 0, 0)
             .cell(1, 3, 3, 57, 1, 0, 0)
             .bytes(),
         {"3 notes lie outside the notes a module holds (B-0 to B-3) and are left out; the first "
          "in pattern 0, row 7, channel 2 (period 960)"}},
        {"one note beyond the range",
         mod_builder().sample(1, "a", 100).cell(0, 63, 3, 108, 1, 0, 0).bytes(),
         {"1 note lies outside the notes a module holds (B-0 to B-3) and is left out; the first "
          "in pattern 0, row 63, channel 3 (period 108)"}},
        {"volumes above 64, an empty sample's unspoken",
         mod_builder()
             .sample(1, "loud", 100, 65)
             .sample(2, "empty", 0, 200)
             .sample(3, "ok", 100, 64)
             .sample(4, "louder", 100, 255)
             .bytes(),
         {"sample 1 \"loud\" has the volume 65, above the highest, 64; it plays at 64",
          "sample 4 \"louder\" has the volume 255, above the highest, 64; it plays at 64"}},
        {"one finetuned sample",
         mod_builder().sample(1, "a", 100).sample(2, "b", 100).poke(20 + 30 + 24, 2).bytes(),
         {"sample 2 (+2) is finetuned, which a module cannot hold; it plays off pitch by that "
          "many eighths of a semitone"}},
        {"finetunes below 0, an empty sample's unspoken",
         mod_builder()
             .sample(1, "a", 100)
             .sample(3, "c", 100)
             .sample(5, "e", 0)
             .poke(20 + 24, 0x0F)
             .poke(20 + 60 + 24, 0x08)
             .poke(20 + 120 + 24, 0x03)
             .bytes(),
         {"samples 1 (-1), 3 (-8) are finetuned, which a module cannot hold; they play off pitch "
          "by that many eighths of a semitone"}},
        {"the sample data a byte short",
         [] {
             // The sample data ends the image, so this takes the last byte of sample 1 while its
             // header goes on saying 100.
             auto f = mod_builder().sample(1, "a", 100).bytes();
             f.pop_back();
             return f;
         }(),
         {"the sample data is 1 byte short of the 100 the placed samples take; the missing bytes "
          "are written as zeros"}},
    };
    for (const auto& c : cases) {
        plat::mem_source src(c.file);
        EXPECT_EQ(testing_support::warnings(testing_support::read_song(src)), c.want) << c.what;
    }
}

// Position jumps and tone portamentos without a speed are left out, except
// on the opening-row mark; each kind is counted once over every stored
// pattern, the first named in the order the patterns are read: pattern,
// then row, then channel.
TEST(ReadMod, DroppedEffectsAreCountedAndTheFirstNamed) {
    // The shared middle of the jump warnings. It begins with a space because "is" or "are" is put
    // in front, depending on the count.
    const std::string jump = " left out, since the tracker plays the order list through; ";
    // Puts one effect on all four channels of row 0 in the pattern that the first order names,
    // which makes that row the opening-row mark. The builder itself is returned, so that a case
    // can add cells outside the mark.
    auto marked = [](int pattern, kst::u8 effect, kst::u8 param) {
        mod_builder b;
        b.sample(1, "a", 100).orders({static_cast<kst::u8>(pattern), 0});
        for (int c = 0; c < 4; ++c) b.cell(pattern, 0, c, 428, 1, effect, param);
        return b;
    };
    // In the long case the orders are 1, 0 and, at entry 20, 2, so the mark is row 0 of pattern 1
    // and its two effects are not counted. That leaves three jumps in pattern 0, one in pattern 1
    // and one in pattern 2, five in all. The first named is in pattern 0, although pattern 1 plays
    // first, and channel 2 comes before channel 3 whatever order the cells were added in. Two
    // portamentos remain, at pattern 1, row 62 and pattern 2, row 7.
    const struct {
        const char* what;
        std::vector<kst::u8> file;
        std::vector<std::string> want;
    } cases[] = {
        {"a jump in an ordinary row",
         mod_builder().sample(1, "a", 100).cell(0, 5, 1, 428, 1, 0x0B, 0x00).bytes(),
         {"1 position jump (effect B) is" + jump + "the first in pattern 0, row 5, channel 1"}},
        {"jumps on the opening-row mark, every channel", marked(2, 0x0B, 0x01).bytes(), {}},
        {"the mark is row 0 of the first order's pattern only",
         marked(2, 0x0B, 0x01)
             .cell(0, 0, 3, 0, 0, 0x0B, 0x00)
             .cell(2, 1, 0, 0, 0, 0x0B, 0x00)
             .bytes(),
         {"2 position jumps (effect B) are" + jump + "the first in pattern 0, row 0, channel 3"}},
        {"a portamento with parameter 0",
         mod_builder().sample(1, "a", 100).cell(0, 5, 2, 428, 1, 0x03, 0x00).bytes(),
         {"1 tone portamento with parameter 0 (effect 3) is left out; the first in pattern 0, "
          "row 5, channel 2"}},
        {"a portamento with a speed",
         mod_builder().sample(1, "a", 100).cell(0, 5, 2, 428, 1, 0x03, 0x10).bytes(),
         {}},
        {"portamentos with parameter 0 on the opening-row mark", marked(1, 0x03, 0x00).bytes(), {}},
        {"several: the lowest pattern, then row, then channel, the mark and the other effects "
         "left alone",
         mod_builder()
             .sample(1, "a", 100)
             .orders({1, 0})
             .order(20, 2) // past the song's end, but stored and written
             .cell(1, 0, 0, 0, 0, 0x0B, 0x00)
             .cell(1, 0, 1, 0, 0, 0x03, 0x00)
             .cell(2, 0, 0, 0, 0, 0x0B, 0x00)
             .cell(1, 63, 0, 0, 0, 0x0B, 0x05)
             .cell(1, 62, 3, 0, 0, 0x03, 0x00)
             .cell(0, 40, 3, 0, 0, 0x0B, 0x00)
             .cell(0, 40, 2, 0, 0, 0x0B, 0x00)
             .cell(0, 41, 0, 0, 0, 0x0B, 0x00)
             .cell(2, 7, 1, 0, 0, 0x03, 0x00)
             .cell(1, 9, 0, 0, 0, 0x05, 0x00)
             .cell(0, 1, 0, 0, 0, 0x00, 0x00)
             .cell(0, 2, 0, 0, 0, 0x0D, 0x00)
             .bytes(),
         // Pattern 1, the first order's, jumps back to it on row 0: the
         // second order starts a tune of its own.
         {"5 position jumps (effect B) are" + jump +
              "the first in pattern 0, row 40, channel 2; the order list holds 2 tunes, which "
              "then play one after another",
          "2 tone portamentos with parameter 0 (effect 3) are left out; the first in pattern 1, "
          "row 62, channel 3"}},
        {"dropped notes first, then jumps, then portamentos",
         mod_builder()
             .sample(1, "a", 100)
             .cell(0, 9, 0, 428, 1, 0x03, 0x00)
             .cell(0, 8, 1, 428, 1, 0x0B, 0x00)
             .cell(0, 7, 2, 1712, 1, 0x00, 0x00)
             .bytes(),
         {"1 note lies outside the notes a module holds (B-0 to B-3) and is left out; the first "
          "in pattern 0, row 7, channel 2 (period 1712)",
          "1 position jump (effect B) is" + jump + "the first in pattern 0, row 8, channel 1",
          "1 tone portamento with parameter 0 (effect 3) is left out; the first in pattern 0, "
          "row 9, channel 0"}},
        {"every other effect, with and without a parameter",
         [] {
             mod_builder b;
             b.sample(1, "a", 100);
             // Effect fx goes on row fx + 1, which keeps the cells off row 0, where the mark would
             // hide a wrong warning. Channel 0 has parameter 0 and channel 1 has 0x10.
             for (kst::u8 fx = 0; fx < 16; ++fx) {
                 if (fx == 0x0B) continue;
                 // Effect 3 with parameter 0 is one of those that do warn, so it is left out here;
                 // with 0x10 it has a speed and must pass.
                 if (fx != 0x03) b.cell(0, fx + 1, 0, 428, 1, fx, 0x00);
                 b.cell(0, fx + 1, 1, 428, 1, fx, 0x10);
             }
             return b.bytes();
         }(),
         {}},
    };
    for (const auto& c : cases) {
        plat::mem_source src(c.file);
        EXPECT_EQ(testing_support::warnings(testing_support::read_song(src)), c.want) << c.what;
    }
}

// Set-volume effects above 64 play at 64, as players hold them; each is
// counted, the first named, and the opening-row mark, which keeps the
// MOD's effects as they stand, is left alone.
TEST(ReadMod, SetVolumesAbove64AreCountedAndTheFirstNamed) {
    // The four numbers are pattern, row, channel and volume. Order 0 names pattern 0, so the mark
    // is row 0 of that pattern and cells elsewhere are counted.
    auto volume = [](std::initializer_list<std::array<int, 4>> cells) {
        mod_builder b;
        b.sample(1, "a", 100).orders({0, 1});
        for (const auto& c : cells)
            b.cell(c[0], c[1], c[2], 428, 1, 0x0C, static_cast<kst::u8>(c[3]));
        return b.bytes();
    };
    // In the case with several, 0xA0 (160), 0x50 (80) and 0xFF (255) count and 0x20 (32) does not.
    // Pattern 0, row 9, channel 2 is named, although its cell is given third.
    const struct {
        const char* what;
        std::vector<kst::u8> file;
        std::vector<std::string> want;
    } cases[] = {
        {"64, the highest", volume({{0, 5, 1, 0x40}}), {}},
        {"65, one above",
         volume({{0, 5, 1, 0x41}}),
         {"1 set-volume effect above 64 plays at 64; the first in pattern 0, row 5, channel 1"}},
        // CA0 and C50 as real songs hold them, in two patterns.
        {"several, the first by pattern, row and channel",
         volume({{1, 3, 0, 0xA0}, {0, 9, 3, 0x50}, {0, 9, 2, 0xFF}, {0, 2, 0, 0x20}}),
         {"3 set-volume effects above 64 play at 64; the first in pattern 0, row 9, channel 2"}},
        {"on the opening-row mark", volume({{0, 0, 0, 0xA0}, {0, 0, 3, 0x50}}), {}},
    };
    for (const auto& c : cases) {
        plat::mem_source src(c.file);
        EXPECT_EQ(testing_support::warnings(testing_support::read_song(src)), c.want) << c.what;
    }
}

// The jumps' warning counts the tunes of the order list as libopenmpt
// finds subsongs (each case was checked with its get_num_subsongs): the
// orders that running on, breaks and jumps reach from the start are one
// tune, and the first order they miss starts the next. A break enters its
// order whole, whatever its row.
TEST(ReadMod, JumpsLeftOutSayHowManyTunesTheOrderListHolds) {
    // A flow entry is pattern, row, channel and a number with the effect above its low byte, so B
    // | 2 is 0xB02: effect 0x0B, parameter 2. The order lists below count up from 0, so a
    // pattern's number is also its order, and a jump's parameter can be read as either.
    auto song = [](std::initializer_list<kst::u8> orders,
                   std::initializer_list<std::array<int, 4>> flow) {
        mod_builder b;
        b.sample(1, "a", 100).orders(orders);
        for (int p : orders) b.cell(p, 1, 0, 428, 1, 0, 0);
        for (const auto& f : flow)
            b.cell(f[0], f[1], f[2], 0, 0, static_cast<kst::u8>(f[3] >> 8),
                   static_cast<kst::u8>(f[3]));
        return b.bytes();
    };
    constexpr int B = 0xB00, D = 0xD00;
    // To find the count, follow the orders from 0 until nothing new is reached, then start again
    // at the first one missed. In the loop to a tune's middle, 0 goes to 2 and 2 back to 0; order
    // 1 is missed and leads to 3, so there are two tunes. With the break to row 32, order 1 still
    // counts its jump on row 5, goes back to 0 and leaves order 2 as a second tune. With B | 1 and
    // then B | 2 on one row, the later jump wins and order 1 is missed.
    const struct {
        const char* what;
        std::vector<kst::u8> file;
        kst::u32 tunes; // 1: the warning says nothing of tunes
    } cases[] = {
        {"a jump back to the start", song({0, 1}, {{1, 63, 0, B | 0}}), 1},
        {"three tunes, each looping on itself",
         song({0, 1, 2}, {{0, 63, 0, B | 0}, {1, 63, 0, B | 1}, {2, 63, 0, B | 2}}), 3},
        {"a jump over an order starts a tune there",
         song({0, 1, 2}, {{0, 63, 0, B | 2}, {2, 63, 0, B | 0}}), 2},
        {"a jump past the song's end", song({0, 1}, {{0, 10, 0, B | 5}}), 2},
        {"a loop back to a tune's middle",
         song({0, 1, 2, 3}, {{0, 63, 0, B | 2}, {2, 63, 2, B | 0}, {1, 63, 0, B | 3}}), 2},
        {"a tune that runs into the next one's orders",
         song({0, 1, 2}, {{0, 63, 0, B | 1}, {1, 63, 0, B | 0}}), 2},
        {"a break runs on to the next order", song({0, 1}, {{0, 10, 0, D | 0}, {1, 63, 0, B | 0}}),
         1},
        {"a jump behind a break's row still ends its order",
         song({0, 1, 2}, {{0, 10, 0, D | 0x32}, {1, 5, 0, B | 0}, {2, 63, 0, B | 0}}), 2},
        {"the same jump to the next order",
         song({0, 1, 2}, {{0, 10, 0, D | 0x20}, {1, 5, 0, B | 2}, {2, 63, 0, B | 0}}), 1},
        // The last jump of the row names the order; a break beside it
        // changes nothing.
        {"a break and a jump on one row",
         song({0, 1, 2},
              {{0, 20, 0, B | 1}, {0, 20, 1, D | 0}, {0, 20, 2, B | 2}, {2, 63, 0, B | 0}}),
         2},
        {"the other way round",
         song({0, 1, 2}, {{0, 20, 0, B | 2}, {0, 20, 2, B | 1}, {2, 63, 0, B | 0}}), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::mem_source src(c.file);
        const kst::song s = testing_support::read_song(src);
        const auto w = testing_support::warnings(s);
        // Stops the test here, because w[0] is read below. The cases have a jump off the opening
        // row and no other fault, so the jump warning comes first.
        ASSERT_FALSE(w.empty());
        const std::string tunes = "; the order list holds " + std::to_string(c.tunes) +
                                  " tunes, which then play one after another";
        // The count must close the warning, hence ends_with. For a single tune the text built
        // above is not used, and the word "tunes" may not appear at all.
        if (c.tunes > 1)
            EXPECT_TRUE(w[0].ends_with(tunes)) << w[0];
        else
            EXPECT_EQ(w[0].find("tunes"), std::string::npos) << w[0];
    }
}

// The user hears everything found before a refusal, not only the refusal.
TEST(ReadMod, WarningsFoundBeforeARefusalStay) {
    const auto file = mod_builder().tag("WXYZ").sample(17, "zz", 2).order(3, 64).bytes();
    plat::mem_source src(file);
    // Declared out here so that its report can still be read after read_mod returns false; through
    // read_song the refusal would be thrown and the warning lost with the song.
    kst::song s;
    EXPECT_FALSE(kst::read_mod(src, s));
    ASSERT_TRUE(s.rep.refused);
    EXPECT_EQ(testing_support::message(s.rep.refusal, s),
              "the order list names pattern 64; a module holds patterns 0 to 63 only");
    const auto w = testing_support::warnings(s);
    // The unknown tag is noticed before the order list is found to name pattern 64, so its warning
    // is already in the report when the reader gives up, and nothing else may be there.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find("unknown format tag \"WXYZ\""), std::string::npos) << w[0];
}

} // namespace
