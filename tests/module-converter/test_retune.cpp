// --retune: finetuned samples resampled into tune. The pitch is measured
// from the module's bytes: a sine's period against the finetune's ratio.
#include "convert.h"
#include "kstread.h"
#include "modbuilder.h"
#include "ptperiods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using testing_support::mod_builder;
using bytes = std::vector<kst::u8>;

bytes sine(std::size_t n, double period, double amplitude = 100) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<kst::u8>(static_cast<std::int8_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return b;
}

// The period in bytes, from the first and last rising zero crossings,
// placed between bytes; the ends, where the kernel meets silence, left out.
double period_of(const kst::u8* p, std::size_t n) {
    auto v = [&](std::size_t i) { return static_cast<double>(static_cast<std::int8_t>(p[i])); };
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 100; i + 100 < n; ++i)
        if (v(i) < 0 && v(i + 1) >= 0) {
            const double at = i + v(i) / (v(i) - v(i + 1));
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    return (last - first) / (crossings - 1);
}

constexpr kst::u32 half_kernel = 32; // the resampler's taps on each side

double cents(double ratio) {
    return 1200 * std::log2(ratio);
}

// The ratio a finetune's sample is to be shortened by: the mean, in cents,
// of ProTracker's periods of finetune 0 against those of the finetune over
// its notes C-1 to B-3, which leaves each note closest to ProTracker's on
// average; 2^(f/96) stands up to 2.6 cents off it.
double pt_ratio(int f) {
    double sum = 0;
    for (int n = 0; n < 36; ++n)
        sum += cents(static_cast<double>(testing_support::pt_period(0, n)) /
                     testing_support::pt_period(f, n));
    return std::exp2(sum / 36 / 1200);
}

kstdump::module decode(const bytes& module) {
    plat::mem_source src(module);
    return kstdump::read_module(src);
}

TEST(Retune, EachFinetuneComesOutWithinThreeCents) {
    constexpr double period = 37.3;
    mod_builder b;
    b.orders({0});
    // Samples 1 to 16 unlooped, finetunes -8 to +7; 17 to 31 looped over
    // 200 periods from byte 1000 on, finetunes -8 to +6.
    for (int f = -8; f <= 7; ++f) {
        const int n = f + 9;
        b.sample(n, "sine", 16000)
            .sample_data(n, sine(16000, period))
            .poke(mod::sample_header_offset(n) + mod::hdr::finetune, static_cast<kst::u8>(f & 15));
        if (n + 16 > 31) continue;
        b.sample(n + 16, "looped", 8460, 64, 500, 3730)
            .sample_data(n + 16, sine(8460, period))
            .poke(mod::sample_header_offset(n + 16) + mod::hdr::finetune,
                  static_cast<kst::u8>(f & 15));
    }
    const auto c = testing_support::convert(b.bytes(), true);
    // Finetune 0 has nothing to retune and nothing to say.
    EXPECT_TRUE(testing_support::warnings(c.song).empty()) << testing_support::warnings(c.song)[0];
    const auto k = decode(c.module);
    std::size_t at = k.layout.sample_data_offset;
    for (int n = 1; n <= 31; ++n) {
        const int f = (n - 1) % 16 - 8;
        SCOPED_TRACE("sample " + std::to_string(n) + ", finetune " + std::to_string(f));
        const auto& r = k.layout.sample(n);
        const kst::u32 len = kst::length(r);
        const double want = pt_ratio(f);
        const double got = period / period_of(c.module.data() + at, len);
        EXPECT_LT(std::abs(cents(got / want)), 0.5) << cents(got / want);
        if (n > 16) {
            ASSERT_EQ(r.loop_flags, kst::loop_on);
            EXPECT_EQ(r.loop_start % 2, 0u);
            EXPECT_EQ((r.loop_end - r.loop_start) % 2, 0u);
            // The loop's own length sets its pitch.
            EXPECT_LT(std::abs(cents(3730.0 * 2 / (r.loop_end - r.loop_start) / want)), 3);
            EXPECT_EQ(r.loop_end, len);
        } else {
            EXPECT_NEAR(len, 16000 / want, 2);
        }
        // The kernel passes the tone at its level.
        int peak = 0;
        for (kst::u32 i = 200; i + 200 < len; ++i)
            peak = std::max(peak,
                            std::abs(static_cast<int>(static_cast<std::int8_t>(c.module[at + i]))));
        EXPECT_NEAR(peak, 100, 2);
        at += len;
    }
    EXPECT_EQ(at, c.module.size());
}

TEST(Retune, AShortLoopStaysAndItsFinetuneIsStillWarned) {
    mod_builder b;
    b.orders({0})
        .sample(1, "short", 2000, 64, 900, 16) // a 32-byte loop: a word is 50 cents
        .sample(2, "long", 2000)
        .poke(mod::sample_header_offset(1) + mod::hdr::finetune, 3)
        .poke(mod::sample_header_offset(2) + mod::hdr::finetune, 3);
    const auto c = testing_support::convert(b.bytes(), true);
    EXPECT_EQ(testing_support::warnings(c.song),
              (std::vector<std::string>{"sample 1 (+3) is finetuned, which a module cannot hold; "
                                        "it plays off pitch by that many eighths of a semitone",
                                        "sample 1 loops too briefly to be retuned within 3 cents "
                                        "and stays as in the MOD"}));
    const auto k = decode(c.module);
    EXPECT_EQ(kst::length(k.layout.sample(1)), 2000u);
    EXPECT_EQ(k.layout.sample(1).loop_start, 1800u);
    EXPECT_NEAR(kst::length(k.layout.sample(2)), 2000 / pt_ratio(3), 2);
    // The bytes of sample 1 are the MOD's.
    const std::size_t at = k.layout.sample_data_offset;
    for (kst::u32 i = 0; i < 2000; ++i)
        ASSERT_EQ(c.module[at + i], mod_builder::sample_byte(1, i)) << i;
}

// A loop whose bytes before it differ from its end: within the loop the
// taps before its start must read its end, as the player repeats it, or the
// loop's first bytes depart from its resampling and click at the join.
// Sample 1 is silence and then the loop, sample 2 the loop twice, sample 3
// the loop alone from byte 0: a 2000-byte loop lands on output byte held,
// at input byte 2000 exactly, so the three loops must come out alike.
TEST(Retune, ALoopIsTheLoopsOwnResamplingWhateverPrecedesIt) {
    bytes loop = sine(2000, 3.1);                 // high, where the neighbours weigh most
    for (std::size_t i = 0; i < loop.size(); ++i) // not periodic within itself
        loop[i] = static_cast<kst::u8>(static_cast<std::int8_t>(loop[i]) * (1000 + i) / 3000);
    bytes silence_then(4000, 0), twice(4000);
    std::copy(loop.begin(), loop.end(), silence_then.begin() + 2000);
    for (std::size_t i = 0; i < 4000; ++i) twice[i] = loop[i % 2000];
    for (int f : {-8, -3, 5, 7}) {
        SCOPED_TRACE("finetune " + std::to_string(f));
        mod_builder b;
        b.orders({0})
            .sample(1, "after silence", 4000, 64, 1000, 1000)
            .sample_data(1, silence_then)
            .sample(2, "twice", 4000, 64, 1000, 1000)
            .sample_data(2, twice)
            .sample(3, "from 0", 2000, 64, 0, 1000)
            .sample_data(3, loop);
        for (int n = 1; n <= 3; ++n)
            b.poke(mod::sample_header_offset(n) + mod::hdr::finetune, static_cast<kst::u8>(f & 15));
        const auto c = testing_support::convert(b.bytes(), true);
        const auto k = decode(c.module);
        std::array<std::size_t, 4> at{};
        at[1] = k.layout.sample_data_offset;
        for (int n = 1; n < 3; ++n) at[n + 1] = at[n] + kst::length(k.layout.sample(n));
        const kst::u32 held = k.layout.sample(3).loop_end;
        ASSERT_EQ(k.layout.sample(1).loop_start, held);
        ASSERT_EQ(k.layout.sample(2).loop_start, held);
        auto byte = [&](int n, kst::u32 i) {
            return static_cast<std::int8_t>(c.module[at[n] + i]);
        };
        int worst = 0;
        for (kst::u32 j = 0; j < held; ++j) {
            const int ref = byte(2, held + j);
            worst =
                std::max({worst, std::abs(byte(1, held + j) - ref), std::abs(byte(3, j) - ref)});
        }
        EXPECT_LE(worst, 1);
        // Before its loop, sample 1 stays silence, but where the taps reach
        // into the loop.
        for (kst::u32 i = 0; i + half_kernel < held; ++i) ASSERT_EQ(byte(1, i), 0) << i;
    }
}

// A retuned sample grows or shrinks by up to 6%: where that would cost any
// sample its place in the card's memory, or grow past what a MOD holds, the
// sample keeps the MOD's bytes and is named with the reason.
TEST(Retune, NeverCostsAPlaceNorGrowsPastAMod) {
    struct tuned {
        int n;
        int finetune;
    };
    const struct {
        const char* what;
        std::vector<kst::u32> lengths;
        std::vector<tuned> tunes;
        std::vector<int> kept;     // the samples left as in the MOD
        std::vector<int> unplaced; // as without --retune
        std::vector<std::string> said;
    } cases[] = {
        // Three to a bank, with 1,111 bytes free in each; sample 1 at 89,654
        // bytes leaves bank 0 too short for sample 3, and sample 12 then
        // finds no bank.
        {"twelve of 87,000, one at -4",
         std::vector<kst::u32>(12, 87000),
         {{1, -4}},
         {1},
         {},
         {"sample 1 (-4) is finetuned, which a module cannot hold; it plays off pitch by that "
          "many eighths of a semitone",
          "sample 1 stays as in the MOD: at its retuned length, sample 12 \"s12\" would find no "
          "place in the card's memory"}},
        // Sample 3 costs a place (the first lost is 11: bank 1 then closes
        // too); sample 4, grown less, costs none and stays retuned, and so do
        // the shortened 2 and 5.
        {"the one grown most goes back",
         std::vector<kst::u32>(12, 87000),
         {{2, 3}, {3, -6}, {4, -1}, {5, 2}},
         {3},
         {},
         {"sample 3 (-6) is finetuned, which a module cannot hold; it plays off pitch by that "
          "many eighths of a semitone",
          "sample 3 stays as in the MOD: at its retuned length, sample 11 \"s11\" would find no "
          "place in the card's memory"}},
        // Sample 13 has no place either way: retuning costs nothing.
        {"a sample unplaced without --retune",
         {87000, 87000, 87000, 87000, 87000, 87000, 87000, 87000, 87000, 87000, 87000, 87000, 2000},
         {{13, -8}},
         {},
         {13},
         {"sample 13 \"s13\" (2120 bytes) does not fit in the card's 1 MiB sample memory; it "
          "gets no place and will not play"}},
        {"grown past a MOD's sample",
         {131070, 124000, 2000},
         {{1, -1}, {2, -8}, {3, -8}},
         {1, 2},
         {},
         {"samples 1 (-1), 2 (-8) are finetuned, which a module cannot hold; they play off pitch "
          "by that many eighths of a semitone",
          "samples 1, 2 stay as in the MOD: retuned, each would grow past the 131070 bytes a "
          "MOD's sample holds"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mod_builder b;
        b.orders({0});
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            char name[16];
            std::snprintf(name, sizeof name, "s%d", n);
            b.sample(n, name, c.lengths[i]);
        }
        for (const auto& t : c.tunes)
            b.poke(mod::sample_header_offset(t.n) + mod::hdr::finetune,
                   static_cast<kst::u8>(t.finetune & 15));
        const bytes f = b.bytes();
        plat::mem_source src(f);
        const kst::song s = testing_support::read_song(src, true);
        EXPECT_EQ(testing_support::warnings(s), c.said);
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const auto& si = s.sampinfo[static_cast<std::size_t>(n)];
            const bool is_tuned = std::any_of(c.tunes.begin(), c.tunes.end(),
                                              [&](const tuned& t) { return t.n == n; });
            const bool kept = std::find(c.kept.begin(), c.kept.end(), n) != c.kept.end();
            EXPECT_EQ(si.length != c.lengths[i], is_tuned && !kept) << "sample " << n;
            EXPECT_EQ(si.from_length != 0, is_tuned && !kept) << "sample " << n;
            EXPECT_EQ(si.placed,
                      std::find(c.unplaced.begin(), c.unplaced.end(), n) == c.unplaced.end())
                << "sample " << n;
        }
    }
}

// A set-finetune effect (E5x) replaces the sample's finetune for its note:
// retuned, the sample already plays its finetune, so the module's E5x is to
// say x less it. Sample 1 is at +4, sample 2 at 0, sample 3 at -2; each
// case's cells stand in channel 0 of pattern 0, rows 0 up, but where the
// case says otherwise.
TEST(Retune, SetFinetuneEffectsAreRewrittenAgainstTheRetuning) {
    struct at {
        int pattern, row, channel;
        kst::u8 sample, param;
    };
    const struct {
        const char* what;
        std::vector<kst::u8> orders; // the last stored after the song's end
        std::vector<at> cells;
        std::vector<kst::u8> want; // the module's parameters, cell by cell
        std::vector<int> kept;     // samples left as in the MOD
        std::string said;          // the E5x warning, "" for none
    } cases[] = {
        {"E50, E54, E5C, E5F and E57 on +4",
         {0, 0},
         {{0, 0, 0, 1, 0x50},
          {0, 1, 0, 1, 0x54},
          {0, 2, 0, 1, 0x5C},
          {0, 3, 0, 1, 0x5F},
          {0, 4, 0, 1, 0x57}},
         {0x5C, 0x50, 0x58, 0x5B, 0x53},
         {},
         ""},
        // The channel's sample goes on in a later cell without a number,
        // and after the song's end in its first pattern again.
        {"the channel's last sample",
         {0, 1, 0},
         {{0, 0, 0, 0, 0x52},
          {0, 1, 0, 3, 0x50},
          {0, 2, 0, 0, 0x55},
          {1, 0, 0, 1, 0x50},
          {1, 1, 1, 2, 0x53},
          {1, 2, 1, 0, 0x53}},
         {0x5E, 0x52, 0x57, 0x5C, 0x53, 0x53},
         {},
         ""},
        // A break (D12) skips the rows before row 12 of the next pattern; a
        // pattern stored after the song's end is not played.
        {"rows and patterns not played",
         {0, 1, 2},
         {{0, 0, 0, 1, 0x50},
          {0, 1, 1, 0, 0xD},
          {1, 11, 0, 2, 0x53},
          {1, 12, 0, 0, 0x53},
          {2, 0, 0, 1, 0x53}},
         {0x5C, 0x12, 0x53, 0x5F, 0x53},
         {},
         ""},
        {"E5B on +4 asks for -9",
         {0, 0},
         {{0, 0, 0, 1, 0x50}, {0, 1, 0, 1, 0x5B}, {0, 2, 0, 3, 0x50}},
         {0x50, 0x5B, 0x52},
         {1},
         "sample 1 stays as in the MOD: a set-finetune effect (E5x) that plays it would then need "
         "a finetune beyond -8 to +7, or two at once; the first in pattern 0, row 1, channel 0"},
        // Pattern 1's E53 plays sample 1 after pattern 0, sample 2 after
        // pattern 2: no one rewriting holds both.
        {"one cell, two samples",
         {0, 1, 2, 1, 0},
         {{0, 0, 0, 1, 0x50}, {1, 0, 0, 0, 0x53}, {2, 0, 0, 2, 0x50}, {0, 1, 1, 3, 0x50}},
         {0x50, 0x53, 0x50, 0x52},
         {1},
         "sample 1 stays as in the MOD: a set-finetune effect (E5x) that plays it would then need "
         "a finetune beyond -8 to +7, or two at once; the first in pattern 1, row 0, channel 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mod_builder b;
        b.sample(1, "up", 4000).sample(2, "plain", 4000).sample(3, "down", 4000);
        b.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 4);
        b.poke(mod::sample_header_offset(3) + mod::hdr::finetune, 0xE);
        b.orders({}).songlen(static_cast<kst::u8>(c.orders.size() - 1));
        for (std::size_t i = 0; i < c.orders.size(); ++i) b.order(static_cast<int>(i), c.orders[i]);
        for (const auto& x : c.cells) {
            const bool brk = x.param == 0xD;
            b.cell(x.pattern, x.row, x.channel, 428, x.sample, brk ? 0xD : 0xE,
                   brk ? 0x12 : x.param);
        }
        const auto k = testing_support::convert(b.bytes(), true);
        std::vector<std::string> e5_said;
        for (const auto& w : testing_support::warnings(k.song))
            if (w.find("E5x") != std::string::npos) e5_said.push_back(w);
        EXPECT_EQ(e5_said,
                  c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
        const auto m = decode(k.module);
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const auto& x = c.cells[i];
            EXPECT_EQ(m.track(x.channel, x.pattern)[static_cast<std::size_t>(x.row)].lowparam,
                      c.want[i])
                << "cell " << i;
        }
        for (int n = 1; n <= 3; ++n) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), n) != c.kept.end();
            EXPECT_EQ(k.song.sampinfo[static_cast<std::size_t>(n)].from_length != 0,
                      n != 2 && !kept)
                << "sample " << n;
        }
    }
}

// The converter follows the first 256 E5x cells the song plays: a sample
// that a later one plays keeps the MOD's bytes, and the E5x that play it
// stay as they are, while a sample no such cell plays is still retuned and
// its E5x rewritten. Sample 1 (+4) plays in channel 0 with E54 on every row
// of patterns 0 to 4 (320 cells), sample 2 (-2) in channel 1 with E50 on
// pattern 0's first rows.
TEST(Retune, PastTheE5xItFollowsASampleKeepsItsBytes) {
    mod_builder b;
    b.sample(1, "up", 4000).sample(2, "down", 4000).orders({0, 1, 2, 3, 4});
    b.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 4);
    b.poke(mod::sample_header_offset(2) + mod::hdr::finetune, 0xE);
    for (int p = 0; p < 5; ++p)
        for (int r = 0; r < 64; ++r) b.cell(p, r, 0, 428, 1, 0xE, 0x54);
    for (int r = 0; r < 4; ++r) b.cell(0, r, 1, 428, 2, 0xE, 0x50);
    const auto k = testing_support::convert(b.bytes(), true);
    EXPECT_EQ(testing_support::warnings(k.song),
              (std::vector<std::string>{
                  "sample 1 (+4) is finetuned, which a module cannot hold; it plays off pitch by "
                  "that many eighths of a semitone",
                  "sample 1 stays as in the MOD: it is played by set-finetune effects (E5x) past "
                  "the 256 that can be rewritten; the first in pattern 3, row 60, channel 0"}));
    EXPECT_EQ(k.song.sampinfo[1].from_length, 0u);
    EXPECT_NE(k.song.sampinfo[2].from_length, 0u);
    const auto m = decode(k.module);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(m.track(0, p)[63].lowparam, 0x54) << "pattern " << p;
    EXPECT_EQ(m.track(1, 0)[0].lowparam, 0x52); // E50 on -2: +2
}

// A tone the shortened sample cannot hold must not fold back into it.
TEST(Retune, ATonePastTheNewBandIsGone) {
    mod_builder b;
    b.orders({0}).sample(1, "high", 20000).sample_data(1, sine(20000, 2.02));
    b.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 7);
    const auto c = testing_support::convert(b.bytes(), true);
    const auto k = decode(c.module);
    const std::size_t at = k.layout.sample_data_offset;
    double sum = 0;
    const kst::u32 len = kst::length(k.layout.sample(1));
    for (kst::u32 i = 200; i + 200 < len; ++i) {
        const double v = static_cast<std::int8_t>(c.module[at + i]);
        sum += v * v;
    }
    EXPECT_LT(std::sqrt(sum / (len - 400)), 1.0); // 100 / sqrt 2 went in
}

} // namespace
