/*
 * Checks the reading of converted modules: a MOD is built in memory, converted, read back and
 * compared with figures worked out by hand. One test follows a small song from header to sample
 * bytes, one takes the largest pattern number, and one damages a byte to see the error come out as
 * an exception.
 */
#include "decode.h"
#include "fixture.h"
#include "kstread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using fixture::modbuilder;
using fixture::read;
using fixture::u32;
using fixture::u8;
using bytes = std::vector<u8>;

TEST(ReadModule, DecodesAConvertedSong) {
    const bytes mod = fixture::small_mod();
    const bytes d = fixture::convert(mod);
    const kstdump::module k = read(d);
    const kst::layout_of& m = k.layout;

    EXPECT_EQ(m.file_size, d.size());
    EXPECT_EQ(kstdump::trimmed(m.title), "small");
    EXPECT_EQ(d[kst::count_offset], 31);
    EXPECT_EQ(d[kst::channel_offset], 3);
    EXPECT_EQ(m.maxpat, 1);
    EXPECT_EQ(m.song_length(), 2u);
    // Entries after the song's two orders hold 0xFF.
    EXPECT_EQ(m.orders[2], 0xFF);

    const kst::record& lead = m.records[0];
    EXPECT_EQ(kstdump::trimmed(lead.name), "lead");
    // Samples lie end to end from 32, with end exclusive, while loop points count from the
    // sample's own start: 200 + 600 = 800.
    EXPECT_EQ(lead.start, 32u);
    EXPECT_EQ(lead.end, 1032u);
    EXPECT_EQ(lead.loop_start, 200u);
    EXPECT_EQ(lead.loop_end, 800u);
    EXPECT_TRUE(kst::looped(lead));
    // Volumes are stored 166 higher than in the MOD: 64 gives 230, 32 gives 198.
    EXPECT_EQ(lead.volume, 230);
    const kst::record& bass = m.records[1];
    EXPECT_EQ(bass.start, 1032u);
    EXPECT_EQ(kst::length(bass), 2000u);
    EXPECT_FALSE(kst::looped(bass));
    EXPECT_EQ(bass.volume, 198);
    EXPECT_TRUE(kst::placed(m.records[30])); // empty, but given a place
    EXPECT_EQ(kst::length(m.records[30]), 0u);

    ASSERT_EQ(k.tracks.size(), 8u);
    // Only the song's opening row carries the mark, effect E with parameter 2 in the second
    // effect's place. Periods 856, 428 and 214 are octaves apart, hence notes 13, 25 and 37.
    EXPECT_EQ(k.track(0, 0)[0], (kst::event{13, 1, 0xE0, 0, 2}));
    EXPECT_EQ(k.track(1, 0)[8], (kst::event{25, 2, 0x0C, 166 + 0x20, 0}));
    EXPECT_EQ(k.track(2, 1)[0], (kst::event{37, 1, 0, 0, 0}));
    EXPECT_EQ(k.track(3, 1)[63], kst::event{});

    // The track area ends exactly where the sample bytes begin.
    ASSERT_EQ(m.sample_data_offset, kst::fixed_size + m.track_area_size());
    ASSERT_EQ(m.sample_data_size, 3000u);
    const std::size_t mod_samples = mod::header_size + 2 * mod::pattern_bytes;
    EXPECT_TRUE(std::equal(d.begin() + static_cast<std::ptrdiff_t>(m.sample_data_offset), d.end(),
                           mod.begin() + static_cast<std::ptrdiff_t>(mod_samples)));
}

TEST(ReadModule, TakesAllSixtyFourPatterns) {
    // Only pattern 63 is played, yet all 64 are stored, with 4 tracks each.
    const kstdump::module m = read(fixture::convert(modbuilder().orders({63}).bytes()));
    EXPECT_EQ(m.layout.maxpat, 63);
    EXPECT_EQ(m.tracks.size(), 256u);
}

// The walk's first problem, as an exception that carries it: the walk's
// own table of faults is tested with the walk.
TEST(ReadModule, ThrowsTheWalksFirstProblem) {
    bytes d = fixture::convert(fixture::small_mod());
    // This offset fits small_mod's packed bytes only; changing the fixture or the packing can move
    // it.
    d[2297] = 1; // a repeat item's count, in track 0
    try {
        read(d);
        ADD_FAILURE() << "accepted";
    } catch (const kstdump::malformed& e) {
        EXPECT_EQ(e.problem.offset, 2297u);
        EXPECT_NE(std::string(e.what()).find("count 1 is below 2"), std::string::npos) << e.what();
    }
}

} // namespace
