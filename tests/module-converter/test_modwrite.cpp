#include "convert.h"
#include "failing_sink.h"
#include "memfile.h"
#include "modbuilder.h"

#include <gtest/gtest.h>

namespace {

using testing_support::convert;
using testing_support::mod_builder;
using bytes = std::vector<kst::u8>;

kst::u32 le32(const bytes& b, std::size_t at) {
    return plat::load_le32(b.data() + at);
}
std::string str(const bytes& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

TEST(WriteModule, FixedPartAtItsOffsets) {
    auto mod = mod_builder()
                   .title("song")
                   .sample(1, "kick", 1000, 64, 100, 50)
                   .sample(31, "last", 20, 10)
                   .orders({1, 0})
                   .bytes();
    auto m = convert(mod).module;
    ASSERT_GE(m.size(), 2291u);
    EXPECT_EQ(str(m, 0, 15), "JOV_Kestro_V001");
    EXPECT_EQ(str(m, 15, 32), "song" + std::string(28, ' '));
    EXPECT_EQ(m[47], 0);
    EXPECT_EQ(m[48], 31);
    // Record 1 at 49, record 31 at 1969; the empty samples between took no room.
    struct record_case {
        std::size_t at;
        const char* name;
        kst::u32 loop_start, loop_end, start, end;
        kst::u8 volume, flags;
    };
    const record_case records[] = {
        {49, "kick", 200, 300, 32, 1032, 230, 8},
        {49 + 64, "", 0, 0, 1032, 1032, 166, 0},
        {1969, "last", 0, 0, 1032, 1052, 176, 0},
    };
    for (const auto& r : records) {
        SCOPED_TRACE("record at " + std::to_string(r.at));
        std::string name = r.name;
        EXPECT_EQ(str(m, r.at, 32), name + std::string(32 - name.size(), ' '));
        EXPECT_EQ(str(m, r.at + 32, 12), std::string(12, ' '));
        EXPECT_EQ(le32(m, r.at + 44), r.loop_start);
        EXPECT_EQ(le32(m, r.at + 48), r.loop_end);
        EXPECT_EQ(le32(m, r.at + 52), r.start);
        EXPECT_EQ(le32(m, r.at + 56), r.end);
        EXPECT_EQ(m[r.at + 60], r.volume);
        EXPECT_EQ(m[r.at + 61], r.flags);
        EXPECT_EQ(m[r.at + 62], 0);
        EXPECT_EQ(m[r.at + 63], 0);
    }
    // Orders: the two played entries, then 0xFF; channel and pattern byte.
    EXPECT_EQ(m[2033], 1);
    EXPECT_EQ(m[2034], 0);
    for (int i = 2; i < 256; ++i) ASSERT_EQ(m[2033 + i], 0xFF) << i;
    EXPECT_EQ(m[2289], 3);
    EXPECT_EQ(m[2290], 1);
}

TEST(WriteModule, SizeIsFixedPartTracksAndSamples) {
    struct size_case {
        std::vector<kst::u32> lengths;
        int maxpat;
    };
    const size_case cases[] = {
        {{}, 0},                // no sample data at all
        {{8192}, 0},            // whole blocks only
        {{4094, 0, 0, 1}, 0},   // remainder only (4094 + 0 + 0 + 0)
        {{50000, 50000}, 5},    // blocks and a remainder, behind six patterns
        {{131070, 131070}, 63}, // the largest samples, behind 64 patterns
    };
    for (const auto& c : cases) {
        mod_builder b;
        for (std::size_t i = 0; i < c.lengths.size(); ++i)
            b.sample(static_cast<int>(i + 1), "s", c.lengths[i]);
        b.order(0, static_cast<kst::u8>(c.maxpat));
        auto mod = b.bytes();
        auto conv = convert(mod);
        const auto& m = conv.module;
        // All-blank patterns: every track is one repeat item, the opening
        // pattern's has the marked row 0 in front.
        std::size_t tracks = 4 * (c.maxpat + 1) * 7 + 4 * 5;
        ASSERT_EQ(m.size(), 2291 + tracks + b.total()) << "maxpat " << c.maxpat;
        // The sample bytes, unchanged, from behind the last pattern.
        EXPECT_TRUE(std::equal(m.end() - b.total(), m.end(),
                               mod.begin() + static_cast<long>(b.sample_data_offset())));
    }
}

TEST(WriteModule, ColumnsAreReadFromTheirCells) {
    // Distinct cells at the first and last places of some columns.
    auto mod = mod_builder()
                   .order(0, 1)
                   .cell(1, 0, 2, {0x03, 0x58, 0x10, 0x00})  // offset 2116
                   .cell(0, 63, 3, {0x00, 0x71, 0x20, 0x00}) // offset 2104
                   .bytes();
    ASSERT_EQ(mod[2116], 0x03);
    ASSERT_EQ(mod[2104 + 1], 0x71);
    auto m = convert(mod).module;
    // Tracks in order: c0p0 c0p1 c1p0 c1p1 c2p0 c2p1 c3p0 c3p1; pattern 1
    // is the opening one.
    const bytes blank = {0xFC, 0x40, 0, 0, 0, 0, 0};
    const bytes opening = {0, 0, 0xE0, 0, 2, 0xFC, 0x3F, 0, 0, 0, 0, 0};
    bytes want;
    auto add = [&](const bytes& t) { want.insert(want.end(), t.begin(), t.end()); };
    add(blank), add(opening), add(blank), add(opening), add(blank);
    add({0x0D, 0x01, 0xE0, 0, 2, 0xFC, 0x3F, 0, 0, 0, 0, 0}); // c2p1 row 0
    add({0xFC, 0x3F, 0, 0, 0, 0, 0, 0x30, 0x02, 0, 0, 0});    // c3p0 row 63
    add(opening);
    EXPECT_EQ(bytes(m.begin() + 2291, m.end()), want);
}

TEST(WriteModule, MissingSampleBytesBecomeZeros) {
    auto mod = mod_builder().sample(1, "a", 5000).sample(2, "b", 3000).bytes();
    mod.resize(mod.size() - 3500);
    auto c = convert(mod);
    const auto& m = c.module;
    ASSERT_EQ(m.size(), 2291 + 4 * 7 + 4 * 5 + 8000u);
    std::size_t data = m.size() - 8000;
    for (std::uint32_t i = 0; i < 4500; ++i)
        ASSERT_EQ(m[data + i], mod_builder::sample_byte(1, i)) << i;
    for (std::uint32_t i = 4500; i < 8000; ++i) ASSERT_EQ(m[data + i], 0) << i;
}

// A reader finds each sample's bytes behind the placed samples before it:
// an unplaced sample's bytes in the data would shift every later sample.
TEST(WriteModule, UnplacedSampleLeavesItsBytesOut) {
    mod_builder b;
    for (int n = 1; n <= 8; ++n) b.sample(n, "big", 131070);
    b.sample(9, "after", 2); // still fits at the very end of bank 3
    auto mod = b.bytes();
    auto m = convert(mod).module;
    std::size_t rec8 = 49 + 7 * 64;
    EXPECT_EQ(le32(m, rec8 + 52), 0u);
    EXPECT_EQ(le32(m, rec8 + 56), 0u);
    std::size_t rec9 = 49 + 8 * 64;
    EXPECT_EQ(le32(m, rec9 + 56) - le32(m, rec9 + 52), 2u);
    ASSERT_EQ(m.size(), 2291 + 4 * 7 + 4 * 5 + 7 * 131070u + 2);
    // Samples 1 to 7 back to back, then sample 9, read from behind sample 8.
    const std::size_t data = 2291 + 4 * 7 + 4 * 5;
    for (int n : {1, 2, 3, 4, 5, 6, 7})
        for (std::uint32_t i = 0; i < 131070; i += 4099)
            ASSERT_EQ(m[data + static_cast<std::size_t>(n - 1) * 131070 + i],
                      mod_builder::sample_byte(n, i))
                << "sample " << n << " byte " << i;
    std::size_t s9 = m.size() - 2;
    for (std::uint32_t i = 0; i < 2; ++i) EXPECT_EQ(m[s9 + i], mod_builder::sample_byte(9, i));
}

// Only the bytes of placed samples are zero-filled and counted.
TEST(WriteModule, MissingBytesOfAnUnplacedSampleAreNotCounted) {
    mod_builder b;
    for (int n = 1; n <= 8; ++n) b.sample(n, "big", 131070);
    auto mod = b.bytes();
    mod.resize(mod.size() - 131070 - 100); // sample 8 gone, sample 7 100 bytes short
    auto c = convert(mod);
    EXPECT_EQ(c.song.missing, 100u);
    EXPECT_EQ(c.module.size(), 2291 + 4 * 7 + 4 * 5 + 7 * 131070u);
    for (std::size_t i = c.module.size() - 100; i < c.module.size(); ++i)
        ASSERT_EQ(c.module[i], 0) << i;
}

} // namespace

namespace {

TEST(WriteModule, EveryFailedWriteIsReported) {
    const auto mod =
        mod_builder().sample(1, "a", 5000).orders({0, 1}).cell(1, 3, 2, {1, 2, 3, 4}).bytes();
    const auto size = convert(mod).module.size();
    plat::mem_source src(mod);
    kst::song s = testing_support::read_song(src);
    for (std::uint64_t room = 0; room < size; ++room) {
        testing_support::failing_sink out(room);
        EXPECT_THROW(testing_support::write_song(s, src, out), std::system_error)
            << "room " << room;
    }
    testing_support::failing_sink out(size);
    EXPECT_NO_THROW(testing_support::write_song(s, src, out));
}

} // namespace

// A MOD another program cuts short after it was opened: the sample bytes it
// no longer holds must not pass for silence. Cut inside the sample data, at
// its start, and (holding the whole song) not at all.
TEST(WriteModule, MODCutShortWhileReadIsRefused) {
    const auto b = mod_builder().sample(1, "a", 6000).sample(2, "b", 3000).orders({0});
    const bytes mod = b.bytes();
    const std::size_t samples_at = b.sample_data_offset();
    const struct {
        std::size_t left;
        bool ok;
    } cases[] = {{samples_at + 5000, false}, {samples_at, false}, {mod.size(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("left " + std::to_string(c.left));
        plat::mem_source whole(mod);
        kst::song s = testing_support::read_song(whole);
        plat::shrunk_source src(mod, c.left);
        plat::mem_sink out;
        EXPECT_EQ(kst::write_module(s, src, out), c.ok);
        if (c.ok) continue;
        EXPECT_EQ(testing_support::message(s.rep.refusal, s),
                  "the file could not be read at offset " + std::to_string(c.left) +
                      "; it may have changed while it was read");
    }
}
