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
