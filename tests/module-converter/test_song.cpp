// Whole songs converted and decoded back with the inspector's reader, which
// shares nothing of the converter's writing code.
#include "convert.h"
#include "kstread.h"
#include "memfile.h"
#include "modbuilder.h"
#include "translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using testing_support::mod_builder;

// maxpat is the highest pattern number, so a case holds maxpat + 1 patterns. sample_length is a
// budget that the 31 samples draw on, not the length of any one of them.
struct song_case {
    int maxpat;
    int first_order;
    std::uint32_t sample_length;
    unsigned seed;
};

// Each case builds a random MOD, converts it, and decodes the module again. The cells, the
// warnings and the sample layout are then checked against values worked out from the same random
// cells and from the builder.
TEST(WholeSong, DecodesToTheTranslatedCellsAndTheSampleBytes) {
    const song_case cases[] = {
        {0, 0, 1000, 1},
        {2, 1, 4096, 2},
        {9, 9, 30000, 3},
        {63, 17, 131070, 4}, // the largest song the module carries
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxpat " << c.maxpat);
        // The fixed seed gives the same song on every run, so a failing case can be repeated.
        std::mt19937 rng(c.seed);
        mod_builder b;
        b.title("whole song");
        // The length is worked out left to right, and / 2 * 2 rounds it down to even: with 30000,
        // sample 3 gets 967 * 3 = 2901, cut to 2900. Every fifth sample comes out empty.
        for (int n = 1; n <= 31; ++n)
            b.sample(n, std::to_string(n), c.sample_length / 31 * (n % 5) / 2 * 2,
                     static_cast<kst::u8>(rng() % 65), static_cast<kst::u16>(rng() % 100),
                     static_cast<kst::u16>(rng() % 3));
        // The order list names the highest pattern, even where the song starts on a lower one: in
        // the last case it reads 17, 63.
        b.order(0, static_cast<kst::u8>(c.first_order));
        b.order(1, static_cast<kst::u8>(c.maxpat));
        b.songlen(2);
        // Cells mixing runs (repeated rows), notes in and outside the
        // searched periods, every effect and any parameter.
        std::vector<std::array<kst::u8, 4>> cells(static_cast<std::size_t>(c.maxpat + 1) * 256);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i >= 16 && rng() % 3 == 0) {
                cells[i] = cells[i - 16]; // same channel, previous row
                continue;
            }
            kst::u16 period =
                rng() % 4 == 0 ? static_cast<kst::u16>(rng() % 4096) : kst::periods[rng() % 60];
            // Numbers run to 39, past the 31 samples a MOD has, so cells naming no existing sample
            // are covered too.
            kst::u8 smp = static_cast<kst::u8>(rng() % 40);
            // The MOD's packing splits the sample number over bytes 0 and 2: sample 0x12, period
            // 0x1AC, effect C and parameter 0x28 give 11 AC 2C 28. A third of the parameters are
            // forced to zero, which makes portamentos without a speed common.
            cells[i] = {static_cast<kst::u8>((smp & 0xF0) | period >> 8),
                        static_cast<kst::u8>(period),
                        static_cast<kst::u8>((smp & 0x0F) << 4 | rng() % 16),
                        static_cast<kst::u8>(rng() % 3 == 0 ? 0 : rng())};
        }
        // A pattern is 64 rows of 4 cells: index 261 is pattern 1, row 1, channel 1.
        for (std::size_t i = 0; i < cells.size(); ++i)
            b.cell(static_cast<int>(i / 256), static_cast<int>(i % 256 / 4),
                   static_cast<int>(i % 4), cells[i]);
        const auto mod = b.bytes();
        const auto conv = testing_support::convert(mod);

        plat::mem_source src(conv.module);
        const kstdump::module m = kstdump::read_module(src);
        ASSERT_EQ(m.layout.maxpat, c.maxpat);
        ASSERT_EQ(m.tracks.size(), 4u * (c.maxpat + 1));
        for (int ch = 0; ch < 4; ++ch)
            for (int p = 0; p <= c.maxpat; ++p)
                for (int r = 0; r < 64; ++r) {
                    const auto& cl = cells[static_cast<std::size_t>(p * 256 + r * 4 + ch)];
                    // The expected event comes from translate_cell itself, so this checks that
                    // events survive storing and decoding, not the translation rules.
                    kst::event want = kst::translate_cell(
                        mod::load_cell(cl.data()), static_cast<kst::u8>(p), static_cast<kst::u8>(r),
                        static_cast<kst::u8>(c.first_order));
                    ASSERT_EQ(m.track(ch, p)[r], want)
                        << "channel " << ch << " pattern " << p << " row " << r;
                }
        // The warnings count exactly the jumps and the portamentos without a
        // speed that the module lacks, and name the first in the order the
        // patterns are read.
        kst::problem jumps{kst::code::jumps_dropped}, portas{kst::code::portas_dropped};
        for (int p = 0; p <= c.maxpat; ++p)
            for (int r = 0; r < 64; ++r)
                for (int ch = 0; ch < 4; ++ch) {
                    const int fx = cells[static_cast<std::size_t>(p * 256 + r * 4 + ch)][2] & 15;
                    // Only a jump or portamento whose decoded event has no effect left counts as
                    // dropped.
                    if (m.track(ch, p)[r].effects != 0 || (fx != 0x0B && fx != 0x03)) continue;
                    kst::problem& w = fx == 0x0B ? jumps : portas;
                    // The count goes in a; b, c and d keep the pattern, row and channel of the
                    // first one only.
                    if (w.a++ == 0) {
                        w.b = static_cast<kst::u32>(p);
                        w.c = static_cast<kst::u32>(r);
                        w.d = static_cast<kst::u32>(ch);
                    }
                }
        // Without both kinds in the song, the search below would look for a warning that has no
        // cause.
        ASSERT_NE(jumps.a, 0u);
        ASSERT_NE(portas.a, 0u);
        for (const kst::problem& want : {jumps, portas}) {
            const auto& rep = conv.song.rep;
            const auto got =
                std::find_if(rep.warnings.begin(), rep.warnings.begin() + rep.count,
                             [&](const kst::problem& w) { return w.what == want.what; });
            ASSERT_NE(got, rep.warnings.begin() + rep.count);
            // What follows the first's place (the tunes the jumps ended)
            // is ReadMod.JumpsLeftOutSayHowManyTunesTheOrderListHolds's.
            EXPECT_TRUE(testing_support::message(*got, conv.song)
                            .starts_with(testing_support::message(want, conv.song)))
                << testing_support::message(*got, conv.song);
        }
        // The track area ends exactly where the sample data begins, and the
        // sample bytes are the MOD's.
        const kst::layout_of& l = m.layout;
        EXPECT_EQ(l.sample_data_offset, 2291 + l.track_area_size());
        EXPECT_EQ(l.sample_data_size, b.total());
        EXPECT_EQ(conv.module.size(), l.sample_data_offset + b.total());
        // The module's tail sets how many bytes are compared, hence the size check before it.
        EXPECT_TRUE(std::equal(conv.module.begin() + static_cast<long>(l.sample_data_offset),
                               conv.module.end(),
                               mod.begin() + static_cast<long>(b.sample_data_offset())));
        for (int n = 1; n <= 31; ++n) {
            const auto& rec = l.sample(n);
            const auto& si = conv.song.sampinfo[n];
            EXPECT_EQ(rec.start, si.start) << n;
            // A sample without a place has an empty range in the module, though its song entry may
            // still give a length.
            EXPECT_EQ(rec.end - rec.start, si.placed ? si.length : 0) << n;
            EXPECT_EQ(rec.loop_end, si.loop_end) << n;
        }
    }
}

} // namespace
