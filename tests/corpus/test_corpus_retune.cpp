// --retune against libopenmpt: a sine sample at each finetune from -8 to
// +7, played by libopenmpt from the original MOD and from kst2mod's MOD of
// the retuned module, must sound within a few cents of each other; and the
// corpus's finetuned songs, note by note, against ProTracker's periods.
#include "convert.h"
#include "exportmod.h"
#include "kstread.h"
#include "modbuilder.h"
#include "modread.h"
#include "ptperiods.h"
#include "reference.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

namespace {

using bytes = std::vector<std::uint8_t>;

// The rendered tone's period in frames, from its rising zero crossings.
double rendered_period(const bytes& mod) {
    std::ostringstream log;
    openmpt::module m(mod, log);
    std::vector<float> l(48000 / 2);
    const std::size_t n = m.read(48000, l.size(), l.data());
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 2000; i + 1 < n; ++i)
        if (l[i] < 0 && l[i + 1] >= 0) {
            const double at = i + l[i] / (l[i] - l[i + 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

TEST(Retune, LibopenmptHearsTheWayBackInTuneWithTheOriginal) {
    bytes tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::uint8_t>(
            static_cast<std::int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / 37.3))));
    for (int f = -8; f <= 7; ++f) {
        SCOPED_TRACE("finetune " + std::to_string(f));
        // One ratio per finetune cannot hold every note of ProTracker's
        // table, and libopenmpt's finetuned notes stand a few cents off
        // that table too (its B-2 at -6 is 5.4 cents above): each of C-2
        // to B-2 within 6 cents, and on average within 2.5.
        double sum = 0;
        for (int note = 12; note < 24; ++note) {
            SCOPED_TRACE("note " + std::to_string(note));
            testing_support::mod_builder b;
            b.orders({0}).sample(1, "sine", 16000).sample_data(1, tone);
            b.poke(mod::sample_header_offset(1) + mod::hdr::finetune,
                   static_cast<std::uint8_t>(f & 15));
            b.cell(0, 0, 0, testing_support::pt_period(0, note), 1, 0, 0);
            const bytes original = b.bytes();
            const auto k = testing_support::convert(original, true);
            const auto back = testing_support::export_mod(k.module);
            ASSERT_TRUE(back.written);
            const double a = rendered_period(original), r = rendered_period(back.mod);
            ASSERT_GT(a, 0);
            ASSERT_GT(r, 0);
            const double cents = 1200 * std::log2(a / r);
            EXPECT_LT(std::abs(cents), 6) << cents;
            sum += std::abs(cents);
        }
        EXPECT_LT(sum / 12, 2.5);
        std::printf("finetune %+d: %.3f cents apart on average\n", f, sum / 12);
    }
}

// A set-finetune effect on a retuned sample's note: libopenmpt must hear
// the way back where it hears the original, which it did not while the
// module's E5x still said the MOD's finetune (E50 on +4: 49.7 cents sharp).
TEST(Retune, LibopenmptHearsSetFinetuneNotesInTune) {
    bytes tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::uint8_t>(
            static_cast<std::int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / 37.3))));
    for (std::uint8_t e5 : {0x50, 0x54, 0x5C, 0x57, 0x58}) {
        SCOPED_TRACE(testing::Message() << "E" << std::hex << std::uppercase << int{e5});
        testing_support::mod_builder b;
        b.orders({0}).sample(1, "sine", 16000).sample_data(1, tone);
        b.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 4);
        b.cell(0, 0, 0, 428, 1, 0xE, e5);
        const bytes original = b.bytes();
        const auto k = testing_support::convert(original, true);
        const auto back = testing_support::export_mod(k.module);
        ASSERT_TRUE(back.written);
        const double a = rendered_period(original), r = rendered_period(back.mod);
        ASSERT_GT(a, 0);
        ASSERT_GT(r, 0);
        const double cents = 1200 * std::log2(a / r);
        EXPECT_LT(std::abs(cents), 6) << cents;
    }
}

// How far from ProTracker's pitch each note of a finetuned sample plays in
// the real songs, retuned: the MOD's notes walked in the order the song
// plays them, each at the period ProTracker's table gives for the note and
// the finetune it plays with (the sample's, or an E5x's), against the
// module's note at the period of its own E5x (finetune 0 without one),
// with the sample's bytes shortened or lengthened by the ratio of the
// MOD's length, or loop length, to the module's.
struct pitch_errors {
    double sum = 0, worst = 0;
    std::size_t notes = 0;
    void add(double cents) {
        sum += std::abs(cents);
        worst = std::max(worst, std::abs(cents));
        ++notes;
    }
    double mean() const { return notes != 0 ? sum / static_cast<double>(notes) : 0; }
};

int e5_finetune(std::uint8_t effect, std::uint8_t param) {
    return effect == 0xE && param >> 4 == 5 ? ((param & 15) ^ 8) - 8 : 99;
}

void measure(const bytes& mod, pitch_errors& e, bool retune) {
    const auto h = corpus::read_header(mod, false);
    const auto c = testing_support::convert(mod, retune);
    plat::mem_source src(c.module);
    const auto k = kstdump::read_module(src);
    std::array<int, 32> ft{};
    std::array<double, 32> ratio{};
    bool any = false;
    for (int n = 1; n <= 31; ++n) {
        const std::uint8_t* p = mod.data() + 20 + 30 * (n - 1);
        ft[n] = ((p[24] & 15) ^ 8) - 8;
        const auto& x = h.smp[static_cast<std::size_t>(n)];
        const auto& r = k.layout.sample(n);
        ratio[n] = 1;
        if (ft[n] == 0 || x.length == 0) continue;
        any = true;
        if (x.looped && kst::looped(r))
            ratio[n] = static_cast<double>(x.loop_end - x.loop_start) / (r.loop_end - r.loop_start);
        else if (kst::length(r) != 0)
            ratio[n] = static_cast<double>(x.length) / kst::length(r);
    }
    if (!any) return;
    const unsigned songlen = mod[950] > 0 && mod[950] <= 128 ? mod[950] : 128;
    std::array<int, 4> smp{}, orig_ft{}, mod_ft{};
    for (unsigned o = 0; o < songlen; ++o) {
        const unsigned pat = mod[952 + o];
        if (pat > h.maxpat) continue;
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                const std::uint8_t* cell = mod.data() + 1084 + 1024 * pat + 16 * row + 4 * ch;
                const int s = (cell[0] & 0xF0) | cell[2] >> 4;
                const auto period = static_cast<std::uint16_t>((cell[0] & 15) << 8 | cell[1]);
                const auto& ev = k.track(ch, static_cast<int>(pat))[static_cast<std::size_t>(row)];
                const std::uint8_t fx = ev.effects >= 0xE0 ? ev.effects - 0xE0 : ev.effects;
                const auto i = static_cast<std::size_t>(ch);
                if (s != 0 && s <= 31) {
                    smp[i] = s;
                    orig_ft[i] = ft[static_cast<std::size_t>(s)];
                    mod_ft[i] = 0;
                }
                if (const int f = e5_finetune(cell[2] & 15, cell[3]); f != 99) orig_ft[i] = f;
                if (const int f = e5_finetune(fx, ev.lowparam); f != 99) mod_ft[i] = f;
                const int note = testing_support::pt_note(period);
                if (note < 0 || smp[i] == 0 || ft[static_cast<std::size_t>(smp[i])] == 0) continue;
                e.add(1200 * std::log2(ratio[static_cast<std::size_t>(smp[i])] *
                                       testing_support::pt_period(orig_ft[i], note) /
                                       testing_support::pt_period(mod_ft[i], note)));
            }
    }
}

TEST(Retune, TheCorpusFinetunedSongsPlayInTune) {
    pitch_errors all, plain;
    int songs = 0;
    for (const auto& name : corpus::corpus_files()) {
        std::ifstream in(corpus::corpus_dir() / name, std::ios::binary);
        const bytes f{std::istreambuf_iterator<char>(in), {}};
        if (f.size() < 1084 || kst::tag_channels(f.data() + 1080) != 4) continue;
        pitch_errors e, p;
        try {
            measure(f, e, true);
            measure(f, p, false);
        } catch (const std::exception& x) {
            ADD_FAILURE() << name << ": " << x.what();
        }
        if (e.notes == 0) continue;
        ++songs;
        std::printf("%s: %zu notes, mean %.2f cents, worst %.2f (without --retune %.2f, %.2f)\n",
                    name.c_str(), e.notes, e.mean(), e.worst, p.mean(), p.worst);
        for (auto [to, from] : {std::pair{&all, &e}, std::pair{&plain, &p}}) {
            to->sum += from->sum;
            to->notes += from->notes;
            to->worst = std::max(to->worst, from->worst);
        }
    }
    if (songs == 0) GTEST_SKIP() << "no finetuned song in " << corpus::corpus_dir();
    std::printf("%d songs, %zu notes: mean %.2f cents, worst %.2f (without --retune %.2f, %.2f)\n",
                songs, all.notes, all.mean(), all.worst, plain.mean(), plain.worst);
    EXPECT_LT(all.mean(), 2.5);
}

} // namespace
