// 15-sample Soundtracker songs: how the probe tells them from MODs whose
// tag it does not know, and what the module holds of them.
#include "convert.h"
#include "kstread.h"
#include "memfile.h"
#include "modbuilder.h"

#include <gtest/gtest.h>

namespace {

using testing_support::mod_builder;
using testing_support::st_builder;
using bytes = std::vector<kst::u8>;

// Two patterns and 3000 sample bytes, 5648 in all. The offsets poked below follow the header:
// title at 0, fifteen 30-byte sample records from 20 (length at 22 within the record, finetune at
// 24, volume at 25), song length at 470, orders from 472 and patterns from 600.
st_builder base() {
    st_builder b;
    b.title("st song").sample(1, "piano", 2000, 64).sample(2, "bass", 1000, 40, 200, 100);
    b.orders({0, 1, 0});
    return b;
}

// What the probe makes of the file: "st15", "mod31" (the unknown-tag path)
// or "refused".
std::string kind_of(const bytes& f) {
    plat::mem_source src(f);
    kst::head h;
    kst::report rep;
    const kst::input_format* format = nullptr;
    if (!kst::read_head(src, h, rep) || (format = kst::probe(h, rep)) == nullptr) return "refused";
    // Any decoder other than decode_st15 gives "mod31", so a file with a known tag reports the
    // same as one on the unknown-tag path.
    return format->decode == kst::decode_st15 ? "st15" : "mod31";
}

bytes with(st_builder b, std::initializer_list<std::pair<std::size_t, kst::u8>> pokes) {
    for (auto [at, v] : pokes) b.poke(at, v);
    return b.bytes();
}

// n must not exceed the file's size, or resize would add zeros instead of cutting.
bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

bytes high_cells(int n) {
    bytes f = base().bytes();
    // The top nibble of a cell's first byte holds the high bits of the sample number, so 0x10
    // names a sample from 16 up, which a 15-sample song does not have.
    for (int i = 0; i < n; ++i) f[600 + 4 * static_cast<std::size_t>(i)] |= 0x10;
    return f;
}

TEST(Probe, TellsSoundtrackerSongsFromUnknownTags) {
    bytes bad_title = base().bytes(), ok_title = bad_title;
    for (int i = 0; i < 6; ++i) bad_title[static_cast<std::size_t>(10 + i)] = 0x01;
    for (int i = 0; i < 5; ++i) ok_title[static_cast<std::size_t>(10 + i)] = 0x80;
    // 48 suspect bytes in all pass, 49 do not: 5 in the title and the
    // rest in the names of samples 3 to 15.
    auto names = [](int n) {
        bytes f = base().bytes();
        for (int i = 0; i < 5; ++i) f[static_cast<std::size_t>(10 + i)] = 0xFF;
        for (int i = 0; i < n - 5; ++i)
            f[20 + 30 * static_cast<std::size_t>(2 + i / 20) + static_cast<std::size_t>(i % 20)] =
                0x7F + 0x80;
        return f;
    };
    const struct {
        const char* what;
        bytes file;
        const char* want; // "other": read as a MOD without a tag we know, or refused
    } cases[] = {
        {"a plain Soundtracker song", base().bytes(), "st15"},
        {"6 suspect title bytes", bad_title, "other"},
        {"5 suspect title bytes", ok_title, "st15"},
        {"48 suspect bytes in title and names", names(48), "st15"},
        {"49 suspect bytes in title and names", names(49), "other"},
        {"volume 65", with(base(), {{20 + 25, 65}}), "other"},
        {"a finetune byte", with(base(), {{20 + 24, 1}}), "other"},
        {"32768 words", with(base(), {{20 + 22, 0x80}, {20 + 23, 0x00}}), "st15"},
        {"32769 words", with(base(), {{20 + 22, 0x80}, {20 + 23, 0x01}}), "other"},
        {"no sample has a length",
         with(base(), {{20 + 23, 0}, {20 + 22, 0}, {50 + 22, 0}, {50 + 23, 0}}), "other"},
        {"no sample has a volume", with(base(), {{20 + 25, 0}, {50 + 25, 0}}), "other"},
        {"song length 128", with(base(), {{470, 128}}), "st15"},
        {"song length 129", with(base(), {{470, 129}}), "other"},
        {"byte 471 at 220", with(base(), {{471, 220}}), "st15"},
        {"byte 471 at 221", with(base(), {{471, 221}}), "other"},
        {"an order entry of 64", with(base(), {{599, 64}}), "other"},
        {"song length, byte 471 and orders all 0",
         with(st_builder().sample(1, "a", 2000).orders({}), {{470, 0}, {471, 0}}), "other"},
        {"cut inside its patterns", cut(base().bytes(), 600 + 2 * 1024 - 1), "other"},
        // Entry 3 names pattern 5 after the song's end; the file ends
        // inside where pattern 5 would stand.
        {"a hidden pattern the file lacks",
         cut(with(base(), {{472 + 3, 5}}), 600 + 2 * 1024 + 3000), "st15"},
        {"shorter than a header and a pattern", cut(base().bytes(), 1623), "other"},
        {"16 cells with high bits", high_cells(16), "st15"},
        {"17 cells with high bits", high_cells(17), "other"},
        // A tag we know settles it, whatever the header holds.
        {"a 31-sample MOD", mod_builder().sample(1, "a", 2000).bytes(), "mod31"},
    };
    for (const auto& c : cases) {
        const std::string k = kind_of(c.file);
        if (std::string_view(c.want) == "other")
            EXPECT_NE(k, "st15") << c.what;
        else
            EXPECT_EQ(k, c.want) << c.what;
    }
}

kstdump::module decode(const bytes& module) {
    plat::mem_source src(module);
    return kstdump::read_module(src);
}

TEST(SoundtrackerSong, ConvertsWithFifteenSamplesAndEmptyRecordsBehind) {
    st_builder b;
    b.title("fifteen").orders({1, 0, 1});
    b.sample(1, "plain", 1000, 64, 10, 1);       // no loop: whole, loop start kept
    b.sample(2, "looped", 1000, 40, 200, 100);   // plays from 200: 800 bytes, loop 0 to 200
    b.sample(3, "past end", 1000, 30, 900, 100); // 100 bytes, loop 0 to 100
    b.sample(4, "from 0", 600, 20, 0, 50);       // loop 0 to 100, whole sample
    // The sample's end leaves a repeat of 2 words or more a word or a byte:
    // libopenmpt 0.6 plays those bytes over and over, and only those.
    b.sample(5, "last word", 2000, 64, 1998, 2);
    b.sample(6, "last byte", 1000, 64, 999, 8);
    b.sample(7, "one word", 1000, 64, 998, 1); // a repeat of 1 word is none
    b.sample(15, "last", 64, 64);
    b.cell(1, 0, 2, {0x13, 0x58, 0x2C, 0x20}); // sample 0x12, period 856, set volume
    b.cell(0, 5, 0, {0x03, 0x58, 0xF5, 0x30});
    auto c = testing_support::convert(b.bytes());
    EXPECT_TRUE(testing_support::warnings(c.song).empty()) << testing_support::warnings(c.song)[0];
    const auto k = decode(c.module);
    const kst::layout_of& m = k.layout;
    EXPECT_EQ(kstdump::trimmed(m.title), "fifteen");
    EXPECT_EQ(m.maxpat, 1);
    EXPECT_EQ(std::vector<kst::u8>(m.orders.begin(), m.orders.begin() + 4),
              (std::vector<kst::u8>{1, 0, 1, 0xFF}));

    const struct {
        int n;
        const char* name;
        kst::u32 length, loop_start, loop_end;
        kst::u8 volume, flags;
        kst::u32 from; // first byte of the MOD sample the module holds
    } want[] = {
        {1, "plain", 1000, 10, 0, 230, 0, 0},      {2, "looped", 800, 0, 200, 206, 8, 200},
        {3, "past end", 100, 0, 100, 196, 8, 900}, {4, "from 0", 600, 0, 100, 186, 8, 0},
        {5, "last word", 2, 0, 2, 230, 8, 1998},   {6, "last byte", 1, 0, 1, 230, 8, 999},
        {7, "one word", 1000, 998, 0, 230, 0, 0},  {15, "last", 64, 0, 0, 230, 0, 0},
    };
    std::size_t at = m.sample_data_offset;
    for (const auto& w : want) {
        const auto& r = m.sample(w.n);
        SCOPED_TRACE(w.name);
        EXPECT_EQ(kstdump::trimmed(r.name), w.name);
        EXPECT_EQ(kst::length(r), w.length);
        EXPECT_EQ(r.loop_start, w.loop_start);
        EXPECT_EQ(r.loop_end, w.loop_end);
        EXPECT_EQ(r.volume, w.volume);
        EXPECT_EQ(r.loop_flags, w.flags);
        for (kst::u32 i = 0; i < w.length; ++i)
            ASSERT_EQ(c.module[at + i], mod_builder::sample_byte(w.n, w.from + i)) << i;
        at += w.length;
    }
    EXPECT_EQ(at, c.module.size());
    for (int n = 16; n <= 31; ++n) {
        const auto& r = m.sample(n);
        EXPECT_EQ(std::string(r.name.begin(), r.name.end()), std::string(32, ' ')) << n;
        EXPECT_EQ(kst::length(r), 0u) << n;
        EXPECT_EQ(r.volume, 166) << n;
        EXPECT_EQ(r.loop_flags, 0) << n;
        EXPECT_EQ(r.loop_end, 0u) << n;
        EXPECT_TRUE(kst::placed(r)) << n;
    }
    // Cells translate as in a 31-sample MOD, the opening mark on pattern 1.
    EXPECT_EQ(k.track(2, 1)[0], (kst::event{0x0D, 0x12, 0xEC, 0x20, 0x02}));
    EXPECT_EQ(k.track(0, 0)[5], (kst::event{0x0D, 0x0F, 0xA3, 0x00, 0x30}));
    EXPECT_EQ(k.track(0, 1)[0], (kst::event{0x00, 0x00, 0xE0, 0x00, 0x02}));
}

} // namespace

namespace {

// Which editor the song's evidence names. The boundaries are where MOD
// players part: 33 D cells in one pattern are breaks, 34 slides.
TEST(Edition, FollowsTheSongsEvidence) {
    namespace ed = kst::edition;
    auto with_fx = [](st_builder b, std::initializer_list<std::array<kst::u8, 2>> fx) {
        int r = 1;
        for (const auto& f : fx) b.cell(0, r++, 1, {0, 0, f[0], f[1]});
        return b.bytes();
    };
    auto breaks = [](int n, int patterns) {
        st_builder b;
        b.sample(1, "piano", 2000, 64);
        if (patterns == 1)
            b.orders({0});
        else
            b.orders({0, 1, 2, 3});
        for (int i = 0; i < n; ++i) b.cell(i % patterns, 1 + i / patterns, 1, {0, 0, 0xD, 0x01});
        return b.bytes();
    };
    const struct {
        const char* what;
        bytes file;
        kst::u8 want;
    } cases[] = {
        {"no effects", base().bytes(), ed::ust},
        {"tempo 0", with(base(), {{471, 0}}), ed::ust},
        {"a tempo", with(base(), {{471, 100}}), ed::st | ed::auto_slide},
        {"a tempo and a chord", with_fx(base().poke(471, 100), {{1, 0x47}}), ed::ust},
        {"a C before the chord", with_fx(base(), {{0xC, 0x20}, {1, 0x37}}), ed::ust},
        {"a C after the chord", with_fx(base(), {{1, 0x37}, {0xC, 0x20}}), ed::st | ed::auto_slide},
        {"an E without a chord", with_fx(base(), {{0xE, 0x01}}), ed::st | ed::auto_slide},
        {"1-38 is no chord", with_fx(base(), {{0xC, 0x20}, {1, 0x38}}), ed::st | ed::auto_slide},
        {"a chord and a jump", with_fx(base(), {{1, 0x37}, {0xB, 0x01}}), ed::st | ed::auto_slide},
        {"a chord and F", with_fx(base(), {{1, 0x37}, {0xF, 0x03}}), ed::st | ed::auto_slide},
        {"9999 bytes", with_fx(base().sample(3, "x", 9998), {{1, 0x37}}), ed::ust},
        {"10000 bytes", with_fx(base().sample(3, "x", 10000), {{1, 0x37}}), ed::st},
        {"4 patterns, 36 D", breaks(36, 4), ed::st | ed::auto_slide},
        {"4 patterns, 37 D", breaks(37, 4), ed::st | ed::auto_slide | ed::d_slide},
        {"1 pattern, 33 D", breaks(33, 1), ed::st | ed::auto_slide},
        {"1 pattern, 34 D", breaks(34, 1), ed::st | ed::auto_slide | ed::d_slide},
        // A 1 or 2 of 01 or 02 is a slide, not a chord of a semitone, but
        // beside a chord.
        {"1-01 and 2-02 alone", with_fx(base(), {{1, 0x01}, {2, 0x02}}), ed::st | ed::auto_slide},
        {"1-01 beside 1-04", with_fx(base(), {{1, 0x04}, {1, 0x01}}), ed::st | ed::auto_slide},
        {"1-03 and 2-05 alone", with_fx(base(), {{1, 0x03}, {2, 0x05}}), ed::ust},
        {"2-01 after a chord", with_fx(base(), {{1, 0x37}, {2, 0x01}}), ed::ust},
    };
    for (const auto& c : cases) {
        plat::mem_source src(c.file);
        EXPECT_EQ(testing_support::read_song(src).edition, c.want) << c.what;
    }
}

} // namespace

namespace {

// A Soundtracker's tempo byte gives beats a minute with a fraction; the
// module holds the nearest whole beat, and says so.
TEST(Tempo, IsHeldToTheNearestBeat) {
    const struct {
        kst::u8 byte;
        kst::u8 held;
        const char* said;
    } cases[] = {
        {0x60, 101, "100.95"}, // cut down to 100, a 19 s song ended 0.19 s late
        {0x7D, 126, "126.40"},
        {0x20, 70, "69.89"},
        {220, 0, ""}, // 727, past 255: not held, and warned instead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.byte});
        st_builder b = base();
        b.poke(471, c.byte).cell(0, 0, 0, {0, 0, 0xC, 0x10});
        const auto k = testing_support::convert(b.bytes());
        const auto w = testing_support::warnings(k.song);
        ASSERT_FALSE(w.empty());
        if (c.held == 0) {
            EXPECT_EQ(k.song.tempo, 0);
            EXPECT_EQ(w.back().rfind("the tempo byte 220 sets 727 beats a minute", 0), 0u);
            continue;
        }
        EXPECT_EQ(k.song.tempo, c.held);
        EXPECT_EQ(w.back(), std::string("the song's tempo of ") + c.said +
                                " beats a minute is held as " + std::to_string(c.held) +
                                ", the nearest the module holds");
    }
}

} // namespace
