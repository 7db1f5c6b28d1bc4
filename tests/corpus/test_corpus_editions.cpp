// Songs whose reading the song's own evidence settles. 15-sample songs of
// each Soundtracker edition, built with the evidence that tells them apart:
// libopenmpt's reading of the original must be its reading of kst2mod's MOD
// of the module, cell for cell, less only what kstconv's warnings name. And
// a song whose order list names a pattern the file does not hold.
#include "convert.h"
#include "exportmod.h"
#include "modbuilder.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using testing_support::st_builder;
using bytes = std::vector<std::uint8_t>;

bool has(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Notes on the first row, with an effect in every channel but the last
// (or in all), where the song's tempo then stands; a tune below.
st_builder song(bool free_cell = true) {
    st_builder b;
    b.title("edition").sample(1, "lead", 2000, 64).sample(2, "bass", 1000, 48).orders({0, 1});
    for (int c = 0; c < 4; ++c)
        b.cell(0, 0, c,
               c < 3 || !free_cell ? std::array<std::uint8_t, 4>{0x01, 0xAC, 0x1A, 1}
                                   : std::array<std::uint8_t, 4>{0x01, 0xAC, 0x10, 0});
    for (int r = 4; r < 64; r += 4) b.cell(r % 8 == 0 ? 0 : 1, r, r % 3, {0x01, 0x40, 0x20, 0});
    return b;
}

struct edition_case {
    const char* what;
    st_builder song;
    const char* tracker;    // the start of libopenmpt's name for the editor
    const char* said;       // a part of kstconv's note or warnings, "" for none
    bool volumes = true;    // the volume column compares too (auto-slides go on there)
    bool tempo_held = true; // the song's tempo stands in the module
};

std::vector<edition_case> cases() {
    std::vector<edition_case> v;
    auto cells = [](st_builder b, std::initializer_list<std::array<std::uint8_t, 2>> fx) {
        int r = 1;
        for (const auto& f : fx) b.cell(0, r++, 3, {0, 0, f[0], f[1]});
        return b;
    };
    // A C before the chords, chords, bends both ways, 001 that did nothing,
    // a tone portamento and a slide Ultimate Soundtracker did not have.
    v.push_back({"Ultimate Soundtracker",
                 cells(song(), {{0xC, 0x20},
                                {1, 0x37},
                                {1, 0x47},
                                {2, 0x47},
                                {2, 0x30},
                                {0, 0x01},
                                {0, 0x03},
                                {3, 0x10},
                                {0xA, 0x01}}),
                 "Ultimate", "read as an Ultimate Soundtracker song"});
    v.push_back({"Ultimate Soundtracker with a tempo", cells(song().poke(471, 100), {{1, 0x37}}),
                 "Ultimate", "read as an Ultimate Soundtracker song"});
    v.push_back({"a C after the chord", cells(song().poke(471, 100), {{1, 0x37}, {0xC, 0x20}}),
                 "SoundTracker 2.0", ""});
    v.push_back({"Ultimate Soundtracker without chords", cells(song(), {{1, 0x05}, {2, 0x10}}),
                 "Ultimate", "read as an Ultimate Soundtracker song"});
    // C alone makes it a later editor's: 1 and 2 are slides, C keeps 7
    // bits, E slides on by itself.
    v.push_back({"SoundTracker II: C and E",
                 cells(song(), {{0xC, 0xC0}, {1, 0x05}, {2, 0x37}, {0xE, 0x01}}),
                 "SoundTracker 2.0", "auto-slide", false});
    // A few breaks: D goes to row 0; F keeps its low nibble.
    v.push_back({"SoundTracker 2.x: D as a break, F",
                 cells(song(), {{0xF, 0x16}, {1, 0x37}}).cell(1, 40, 3, {0, 0, 0xD, 0x21}),
                 "SoundTracker 2.0 / 2.1", ""});
    {
        st_builder b = song().sample(3, "long", 12000, 40);
        for (int r = 1; r < 41; ++r) b.cell(1, r, 3, {0, 0, 0xD, 0x01});
        b.cell(0, 9, 2, {0, 0, 0xE, 0x01});
        v.push_back({"Master Soundtracker: D as a slide, E as ProTracker's", b, "Master",
                     "effect D is a volume slide"});
    }
    // A 1 or 2 of 01 or 02 is a later editor's slide, but beside a chord;
    // of 03 and up, Ultimate Soundtracker's arpeggio or bend.
    v.push_back({"1-01 and 2-02 alone", cells(song(), {{1, 0x01}, {2, 0x02}, {1, 0x02}}),
                 "SoundTracker 2.0", ""});
    v.push_back({"1-02 and a C", cells(song(), {{1, 0x02}, {0xC, 0x20}}), "SoundTracker 2.0", ""});
    v.push_back({"2-01 and a break", cells(song(), {{2, 0x01}}).cell(1, 40, 3, {0, 0, 0xD, 0x00}),
                 "SoundTracker 2.0", ""});
    v.push_back(
        {"1-01 and a tempo", cells(song().poke(471, 0x60), {{1, 0x01}}), "SoundTracker 2.0", ""});
    v.push_back({"1-03 and 2-05 alone", cells(song(), {{1, 0x03}, {2, 0x05}}), "Ultimate",
                 "read as an Ultimate Soundtracker song"});
    v.push_back(
        {"1-01 beside 1-04", cells(song(), {{1, 0x01}, {1, 0x04}}), "SoundTracker 2.0", ""});
    v.push_back({"1-01 and a chord", cells(song(), {{1, 0x01}, {1, 0x37}}), "Ultimate",
                 "read as an Ultimate Soundtracker song"});
    v.push_back({"a chord and 2-01", cells(song(), {{1, 0x37}, {2, 0x01}}), "Ultimate",
                 "read as an Ultimate Soundtracker song"});
    v.push_back({"1-02, a C and a tempo", cells(song().poke(471, 0x7D), {{1, 0x02}, {0xC, 0x30}}),
                 "SoundTracker 2.0", ""});
    v.push_back({"a tempo of 363 beats a minute", cells(song().poke(471, 200), {{0xC, 0x10}}),
                 "SoundTracker 2.0", "the tempo byte 200 sets 363 beats a minute", true, false});
    v.push_back({"a tempo with no empty cell", cells(song(false).poke(471, 60), {{0xC, 0x10}}),
                 "SoundTracker 2.0", "the tempo byte 60 sets", true, false});
    return v;
}

std::unique_ptr<openmpt::module> load(const bytes& f) {
    static std::ostringstream log;
    return std::make_unique<openmpt::module>(f, log);
}

TEST(Editions, LibopenmptReadsTheWayBackAsTheOriginal) {
    for (auto& c : cases()) {
        SCOPED_TRACE(c.what);
        const bytes original = c.song.bytes();
        const auto k = testing_support::convert(original);
        std::vector<std::string> said;
        bool rounded = false; // the note of the tempo held
        for (const auto& w : testing_support::warnings(k.song))
            if (w.rfind("the song's tempo of ", 0) == 0)
                rounded = true;
            else
                said.push_back(w);
        if (*c.said != 0) {
            EXPECT_TRUE(has(said, c.said)) << (said.empty() ? "nothing said" : said[0]);
        } else {
            EXPECT_TRUE(said.empty()) << said[0];
        }
        const auto back = testing_support::export_mod(k.module);
        ASSERT_TRUE(back.written);
        // The way back's MOD, a 31-sample one, gives the module again.
        EXPECT_EQ(testing_support::convert(back.mod).module, k.module);
        const auto a = load(original), b = load(back.mod);
        EXPECT_EQ(a->get_metadata("tracker").rfind(c.tracker, 0), 0u) << a->get_metadata("tracker");
        ASSERT_EQ(a->get_num_patterns(), b->get_num_patterns());
        // libopenmpt's whole beats are its reading's, cut down; the module
        // holds the nearest.
        const int tempo = static_cast<int>(a->get_current_tempo());
        const double exact = 709379.0 * 125 / (50 * 122 * (240 - original[471]));
        const int nearest = tempo == 125 ? 125 : static_cast<int>(std::lround(exact));
        if (tempo != 125) {
            EXPECT_EQ(tempo, static_cast<int>(exact));
        }
        int held = 0;
        for (int p = 0; p < a->get_num_patterns(); ++p)
            for (int r = 0; r < 64; ++r)
                for (int ch = 0; ch < 4; ++ch) {
                    SCOPED_TRACE("pattern " + std::to_string(p) + ", row " + std::to_string(r) +
                                 ", channel " + std::to_string(ch));
                    std::string want = a->format_pattern_row_channel(p, r, ch);
                    std::string got = b->format_pattern_row_channel(p, r, ch);
                    if (p == 0 && r == 0 && got.substr(10) != want.substr(10)) {
                        // The tempo, in the cell the module found empty.
                        char fx[8];
                        std::snprintf(fx, sizeof fx, "F%02X", nearest);
                        EXPECT_EQ(got.substr(10), fx);
                        EXPECT_EQ(want.substr(10), "...");
                        got = want;
                        ++held;
                    }
                    if (!c.volumes) want[7] = want[8] = want[9] = got[7] = got[8] = got[9] = '.';
                    EXPECT_EQ(got, want);
                }
        EXPECT_EQ(held, c.tempo_held && tempo != 125 ? 1 : 0) << "tempo " << tempo;
        EXPECT_EQ(rounded, held == 1);
        // Held to the nearest beat, the song ends within 0.5 of one of its
        // 100 to 126 beats a minute: 0.4%. Cut down, 0.19 s late of 19 s.
        if (c.tempo_held) {
            EXPECT_NEAR(b->get_duration_seconds() / a->get_duration_seconds(), 1, 0.004);
        }
    }
}

// Entry 1 names pattern 1 after the song's end; the file holds pattern 0
// and the samples only, as an editor saved it.
TEST(HiddenPatterns, LibopenmptPlaysTheWayBackAsTheOriginal) {
    testing_support::mod_builder b;
    b.sample(1, "lead", 6000).sample(2, "pad", 3000).orders({0}).order(1, 1);
    for (int r = 0; r < 64; r += 4) b.cell(0, r, r % 4, 428 - r, 1 + r % 2, 0, 0);
    bytes original = b.bytes();
    original.erase(original.begin() + 1084 + 1024, original.begin() + 1084 + 2048);
    const auto k = testing_support::convert(original);
    ASSERT_EQ(k.song.maxpat, 0);
    const auto back = testing_support::export_mod(k.module);
    ASSERT_TRUE(back.written);
    const auto a = load(original), m = load(back.mod);
    EXPECT_EQ(a->get_num_patterns(), 1);
    std::vector<float> al(4096), ar(4096), bl(4096), br(4096);
    std::size_t frames = 0, differ = 0;
    for (;;) {
        const std::size_t na = a->read(48000, al.size(), al.data(), ar.data());
        const std::size_t nb = m->read(48000, bl.size(), bl.data(), br.data());
        ASSERT_EQ(na, nb);
        if (na == 0) break;
        for (std::size_t i = 0; i < na; ++i) differ += al[i] != bl[i] || ar[i] != br[i];
        frames += na;
    }
    EXPECT_GT(frames, 48000u);
    EXPECT_EQ(differ, 0u);
}

} // namespace
