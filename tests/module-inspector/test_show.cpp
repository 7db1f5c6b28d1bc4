// What kstdump shows of modules the converter made: the report, the
// pattern grid and the JSON document.
#include "decode.h"
#include "fixture.h"
#include "json.h"
#include "jsonread.h"
#include "saidlog.h"
#include "view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using fixture::modbuilder;
using fixture::read;
using fixture::u32;
using fixture::u8;
using bytes = std::vector<u8>;

// What the views write on the console, as one text; they say nothing on
// standard error.
std::string texts(const testing_support::said_log& con) {
    std::string out;
    for (const std::string& l : con.lines) {
        EXPECT_EQ(l.rfind("text: ", 0), 0u) << l;
        out += l.substr(6);
    }
    return out;
}

// The JSON document of the module d.
std::string json(const bytes& d) {
    plat::mem_source src(d);
    kst::layout_of m;
    kst::problem_at why;
    EXPECT_TRUE(kst::walk_module(src, m, why));
    testing_support::said_log con;
    EXPECT_TRUE(kstdump::json(src, m, con, why));
    return texts(con);
}

std::string report(const kstdump::module& m, std::string_view file) {
    testing_support::said_log con;
    kstdump::report(m.layout, file, con);
    return texts(con);
}

// The grid of the module d, its tracks unpacked from d as the walk found it.
std::string patterns(const bytes& d) {
    plat::mem_source src(d);
    kst::layout_of m;
    kst::problem_at why;
    EXPECT_TRUE(kst::walk_module(src, m, why));
    testing_support::said_log con;
    EXPECT_TRUE(kstdump::patterns(src, m, con, why));
    return texts(con);
}

// Eight samples of 131070 bytes: one fits bank 0, two each banks 1 to 3, the
// eighth gets no place.
TEST(Report, ShowsTheMemoryPicture) {
    modbuilder b;
    for (int n = 1; n <= 8; ++n) {
        std::string name = "s";
        b.sample(n, name += std::to_string(n), 131070);
    }
    const kstdump::module m = read(fixture::convert(b.bytes()));
    EXPECT_FALSE(kst::placed(m.layout.records[7]));
    EXPECT_EQ(m.layout.sample_data_size, 7u * 131070); // the eighth's bytes are left out

    const std::string r = report(m, "big.KST");
    for (const char* line : {
             "bank 0 [##########----------]  50%  131070 of 262111 bytes\n",
             "bank 1 [###################-]  99%  262140 of 262143 bytes\n",
             "bank 3 [###################-]  99%  262140 of 262143 bytes\n",
             "not in memory: samples 8\n",
             " 8  s8         -           0         0  off      230  not in memory\n",
             " 9             0           0         0  off      166     3  1048572  1048572\n",
             "sample data: 917490 bytes at offset 2339, 917490 of them in placed samples\n",
         })
        EXPECT_NE(r.find(line), std::string::npos) << line << "in\n" << r;
}

TEST(Report, NamesNotes) {
    const struct {
        u8 note;
        const char* name;
    } notes[] = {{0, "---"},  {1, "C-0"},  {12, "B-0"}, {13, "C-1"},
                 {16, "D#1"}, {48, "B-3"}, {60, "B-4"}, {61, "???"}};
    for (const auto& n : notes) EXPECT_EQ(kstdump::note_name(n.note), n.name) << int(n.note);
}

// The ratio as "%.1f" printed the quotient's double: halfway cases go the
// way the double lies, or to even where it holds the tie exactly.
TEST(Report, RoundsTheRatioAsPrintfDid) {
    auto printed = [](u32 u, u32 p) {
        char s[32];
        std::snprintf(s, sizeof s, "%.1f", static_cast<double>(u) / static_cast<double>(p));
        return std::string(s);
    };
    auto ours = [](u32 u, u32 p) {
        const u32 t = kstdump::tenths(u, p);
        return std::to_string(t / 10) + "." + std::to_string(t % 10);
    };
    const struct {
        u32 unpacked, packed;
        const char* ratio;
    } ties[] = {
        {1280, 1024, "1.2"},   // 1.25: a double holds it
        {1280, 512, "2.5"},    // no tie
        {29440, 25600, "1.1"}, // 1.15: its double lies below
        {27, 20, "1.4"},       // 1.35: above
        {1, 20, "0.1"},        // 0.05: above
        {3, 20, "0.1"},        // 0.15: below
        {81920, 81920, "1.0"}, // 64 patterns
        {81920, 1792, "45.7"}, // every track one repeat item
    };
    for (const auto& t : ties) {
        EXPECT_EQ(ours(t.unpacked, t.packed), t.ratio) << t.unpacked << " / " << t.packed;
        EXPECT_EQ(printed(t.unpacked, t.packed), t.ratio) << t.unpacked << " / " << t.packed;
    }
    for (u32 p = 1; p <= 1000; ++p)
        for (u32 u = 1; u <= 1000; ++u) ASSERT_EQ(ours(u, p), printed(u, p)) << u << " / " << p;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Pattern 0 is stored but not played; pattern 1 opens the song.
bytes tiny_mod() {
    return modbuilder()
        .sample(1, "a", 100)
        .sample(2, "b", 100)
        .orders({1})
        .cell(0, 0, 0, 428, 2, 0xF, 0x06)
        .cell(0, 20, 1, 453, 0, 0, 0)
        .cell(0, 63, 3, 720, 1, 0xE, 0x91)
        .cell(1, 0, 0, 856, 1, 0xC, 0x40)
        .cell(1, 1, 1, 113, 0x1A, 0x5, 0x30)
        .cell(1, 2, 2, 906, 0, 0xC, 0x41)
        .cell(1, 3, 3, 960, 2, 0x0, 0x37)
        .cell(1, 4, 0, 0, 1, 0xB, 0x10)
        .cell(1, 5, 1, 0, 0, 0x6, 0x03)
        .bytes();
}

TEST(Patterns, TinySongGrid) {
    EXPECT_EQ(patterns(fixture::convert(tiny_mod())), slurp(KST_TESTDATA "/tiny.grid"));
}

// The grid unpacks its tracks after the walk: a file cut meanwhile stops it
// at the first pattern whose tracks no longer read, with nothing of that
// pattern shown, and says where.
TEST(Patterns, StopsWhereTheFileNoLongerReads) {
    const bytes d = fixture::convert(tiny_mod());
    plat::mem_source src(d);
    kst::layout_of m;
    kst::problem_at why;
    ASSERT_TRUE(kst::walk_module(src, m, why));
    const std::string grid = slurp(KST_TESTDATA "/tiny.grid");
    const std::string first = grid.substr(0, grid.find("\npattern 1 "));
    const struct {
        const char* what;
        u32 cut;           // the file's new size
        std::string shown; // the grid as far as it goes
        u32 channel, pattern;
    } cases[] = {
        {"in the first track", kst::fixed_size + 3, "", 0, 0},
        {"in pattern 0's last track", m.track_at[3][0] + 1, "", 3, 0},
        {"in the last track", m.track_at[3][1] + 1, first, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bytes cut(d.begin(), d.begin() + c.cut);
        plat::mem_source later(cut);
        testing_support::said_log con;
        EXPECT_FALSE(kstdump::patterns(later, m, con, why));
        EXPECT_EQ(texts(con), c.shown);
        EXPECT_EQ(why.what, kst::fault::track_past_end);
        EXPECT_EQ(why.a, c.channel);
        EXPECT_EQ(why.b, c.pattern);
    }
}

TEST(Json, ParsesBackToTheModule) {
    modbuilder b = modbuilder()
                       .title("say \"hi\" \\ \xE9\x01")
                       .sample(1, "lead", 1000, 64, 100, 300)
                       .orders({0, 1, 0});
    for (int n = 2; n <= 9; ++n) b.sample(n, "s", 131070); // sample 9 gets no place
    b.cell(1, 5, 2, 856, 0x1F, 0x5, 0xFC);
    // kstconv makes control bytes spaces; a module saved elsewhere may hold them.
    bytes d = fixture::convert(b.bytes());
    d[kst::title_offset + 12] = 0x01;
    const kstdump::module m = read(d);
    const std::string text = json(d);
    const jsonread::value j = jsonread::parser(text).document();

    const kst::layout_of& l = m.layout;
    EXPECT_EQ(j["size"].num(), static_cast<double>(l.file_size));
    EXPECT_EQ(j["magic"].str(), "JOV_Kestro_V001");
    EXPECT_EQ(j["title"].str(), "say \"hi\" \\ \xE9\x01");
    EXPECT_EQ(j["maxpat"].num(), 1);
    ASSERT_EQ(j["orders"].size(), 3u);
    EXPECT_EQ(j["orders"][1].num(), 1);

    ASSERT_EQ(j["instruments"].size(), 31u);
    for (std::size_t n = 0; n < 31; ++n) {
        SCOPED_TRACE(n + 1);
        const jsonread::value& in = j["instruments"][n];
        const kst::record& s = l.records[n];
        EXPECT_EQ(in["number"].num(), static_cast<double>(n + 1));
        EXPECT_EQ(in["name"].str(), kstdump::trimmed(s.name));
        EXPECT_EQ(in["start"].num(), s.start);
        EXPECT_EQ(in["end"].num(), s.end);
        EXPECT_EQ(in["loop_start"].num(), s.loop_start);
        EXPECT_EQ(in["loop_end"].num(), s.loop_end);
        EXPECT_EQ(in["volume"].num(), s.volume);
        EXPECT_EQ(in["length"].is_null(), !kst::placed(s));
        if (kst::placed(s)) {
            EXPECT_EQ(in["length"].num(), kst::length(s));
        }
    }
    EXPECT_EQ(j["instruments"][0]["loop_end"].num(), 800);
    EXPECT_TRUE(j["instruments"][8]["bank"].is_null());

    const jsonread::value& mem = j["memory"];
    EXPECT_EQ(mem["banks"][1]["used"].num(), 262140);
    EXPECT_EQ(mem["banks"][0]["room"].num(), 262111);
    ASSERT_EQ(mem["not_placed"].size(), 1u);
    EXPECT_EQ(mem["not_placed"][0].num(), 9);

    EXPECT_EQ(j["track_area"]["packed_size"].num(), static_cast<double>(l.track_area_size()));
    EXPECT_EQ(j["sample_data"]["offset"].num(), static_cast<double>(l.sample_data_offset));

    const jsonread::value& tracks = j["tracks"];
    ASSERT_EQ(tracks.size(), m.tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const int c = static_cast<int>(tracks[t]["channel"].num());
        const int p = static_cast<int>(tracks[t]["pattern"].num());
        const jsonread::value& ev = tracks[t]["events"];
        ASSERT_EQ(ev.size(), 64u);
        for (std::size_t r = 0; r < 64; ++r) {
            const kst::event& e = m.track(c, p)[r];
            const u8 want[] = {e.note, e.sample, e.effects, e.lowparam, e.highparam};
            for (std::size_t k = 0; k < 5; ++k)
                ASSERT_EQ(ev[r][k].num(), want[k]) << "channel " << c << " pattern " << p;
        }
    }
    EXPECT_EQ(m.track(2, 1)[5], (kst::event{13, 0x1F, 0xA3, 0, 0xFC}));
}

} // namespace
