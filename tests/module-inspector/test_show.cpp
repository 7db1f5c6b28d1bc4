// What kstdump shows of modules the converter made: the report, the
// pattern grid and the JSON document.
#include "decode.h"
#include "fixture.h"
#include "json.h"
#include "jsonread.h"
#include "saidlog.h"
#include "view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
    EXPECT_TRUE(kstdump::json(src, m, "song.KST", con, why));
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

// The lines of a view, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The grid's line of pattern p, row r.
std::string row_of(const std::string& grid, int p, int r) {
    const std::size_t at = grid.find("\npattern " + std::to_string(p) + " (");
    if (at == std::string::npos) return "no pattern " + std::to_string(p);
    char num[4];
    std::snprintf(num, sizeof num, "%02d", r);
    const std::size_t row = grid.find(std::string("\n") + num + " | ", at + 1);
    return grid.substr(row + 1, grid.find('\n', row + 1) - row - 1);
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
             " 8  s8        -      0      0 off    64 not in memory\n",
             " 9 to 31  empty\n",
             "sample data: 917490 bytes at offset 2339, 917490 of them in placed samples\n",
         })
        EXPECT_NE(r.find(line), std::string::npos) << line << "in\n" << r;
}

// Rows no sample uses are one line a run, wherever the run stands; a row
// with a name, bytes or a volume is a sample's, shown whole.
TEST(Report, EmptyRowsAreOneLineARun) {
    const struct {
        const char* what;
        std::vector<std::pair<int, u8>> used; // sample, volume: 100 bytes each
        std::vector<std::string> lines, not_lines;
    } cases[] = {
        {"one sample", {{1, 64}}, {" 2 to 31  empty\n"}, {" 2  "}},
        {"a gap of one, and the rest",
         {{1, 64}, {3, 64}},
         {" 2  empty\n", " 4 to 31  empty\n"},
         {" 3  empty", " 2 to"}},
        {"the last sample alone", {{31, 64}}, {" 1 to 30  empty\n", "\n31  s31 "}, {"31  empty"}},
        {"every sample", {}, {"\n31  s31 "}, {"empty"}},
        {"no sample", {{0, 0}}, {" 1 to 31  empty\n"}, {}},
    };
    const auto name = [](int n) {
        std::string s = "s";
        return s += std::to_string(n);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modbuilder b;
        if (c.used.empty()) {
            for (int n = 1; n <= 31; ++n) b.sample(n, name(n), 100);
        } else {
            for (const auto& [n, v] : c.used)
                if (n) b.sample(n, name(n), 100, v);
        }
        const std::string r = report(read(fixture::convert(b.bytes())), "e.KST");
        for (const auto& l : c.lines) EXPECT_NE(r.find(l), std::string::npos) << l << "in\n" << r;
        for (const auto& l : c.not_lines)
            EXPECT_EQ(r.find(l), std::string::npos) << l << "in\n" << r;
    }
    // A row that holds no bytes but a name, or a volume, is kept.
    modbuilder b;
    b.sample(1, "by me", 0, 0).sample(2, "", 0, 64);
    const std::string r = report(read(fixture::convert(b.bytes())), "e.KST");
    EXPECT_NE(r.find("\n 1  by me "), std::string::npos) << r;
    EXPECT_NE(r.find("\n 2             0 "), std::string::npos) << r;
    EXPECT_NE(r.find("\n 3 to 31  empty\n"), std::string::npos) << r;
}

TEST(Report, NamesNotes) {
    const struct {
        u8 note;
        const char* name;
    } notes[] = {{0, "---"},  {1, "C-0"},  {12, "B-0"}, {13, "C-1"},
                 {16, "D#1"}, {48, "B-3"}, {60, "B-4"}, {61, "???"}};
    for (const auto& n : notes) EXPECT_EQ(kstdump::note_name(n.note), n.name) << int(n.note);
}

// The instruments' volume bytes on the MOD's scale, 0 to 64, the ends
// included; a byte no MOD volume gives shows as it stands, and the JSON
// document holds it at the nearer end, as kst2mod writes it.
TEST(Report, ShowsVolumesOnTheMODsScale) {
    const struct {
        u8 byte;
        const char* shown; // the volume column
        int mod;           // mod_volume
    } volumes[] = {
        {166, "    0", 0},  {167, "    1", 1}, {198, "   32", 32}, {229, "   63", 63},
        {230, "   64", 64}, {165, "(165)", 0}, {231, "(231)", 64}, {0, "(  0)", 0},
        {255, "(255)", 64}, {100, "(100)", 0},
    };
    const bytes base = fixture::convert(fixture::small_mod());
    for (const auto& v : volumes) {
        SCOPED_TRACE(int(v.byte));
        bytes d = base;
        d[kst::record_offset(2) + kst::rec::volume] = v.byte;
        const std::string r = report(read(d), "v.KST");
        const std::string line = r.substr(r.find("\n 2  bass"), 80);
        EXPECT_NE(line.find(std::string("off ") + v.shown + "    0"), std::string::npos) << line;
        const jsonread::value j = jsonread::parser(json(d)).document();
        EXPECT_EQ(j["instruments"][1]["volume"].num(), v.byte);
        EXPECT_EQ(j["instruments"][1]["mod_volume"].num(), v.mod);
    }
}

// Order lists fill lines of at most 79 columns (a line of 80 leaves an
// empty row on DOS), under the list's first number; a line breaks only
// where its next number and the comma or bracket after it would pass the
// 79th column.
TEST(Report, WrapsOrderListsAt79Columns) {
    modbuilder b;
    b.sample(1, "a", 100);
    std::vector<u32> cycle, zeros(kst::order_count, 0), every;
    for (u32 i = 0; i < 128; ++i) {
        b.order(static_cast<int>(i), static_cast<u8>(i % 64));
        cycle.push_back(i % 64);
    }
    b.songlen(128);
    const bytes many = fixture::convert(b.bytes());
    // A module made elsewhere may play all 256 entries, and pattern 0 at
    // each: numbers of three digits.
    bytes all = fixture::convert(modbuilder().sample(1, "a", 100).bytes());
    for (u32 i = 0; i < kst::order_count; ++i) {
        all[kst::orders_offset + i] = 0;
        every.push_back(i);
    }

    const struct {
        const char* what;
        std::string text;
        std::string head; // the first line before the list
        const std::vector<u32>& list;
        const char* end; // after the last number
    } cases[] = {
        {"128 orders", report(read(many), "o.KST"), "orders    128: ", cycle, ""},
        {"256 orders", report(read(all), "o.KST"), "orders    256: ", zeros, ""},
        {"pattern 0 at every order", patterns(all), "pattern 0 (played at order ", every, ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> ls = lines_of(c.text);
        std::size_t at = 0;
        while (at < ls.size() && ls[at].rfind(c.head, 0) != 0) ++at;
        ASSERT_LT(at, ls.size());
        const std::string indent(c.head.size(), ' ');
        std::string list = ls[at].substr(c.head.size());
        std::size_t last = at;
        while (last + 1 < ls.size() && ls[last + 1].rfind(indent, 0) == 0) {
            const std::string& l = ls[++last];
            const std::string& before = ls[last - 1];
            EXPECT_NE(l[indent.size()], ' ') << l;
            std::size_t digits = 0;
            while (indent.size() + digits < l.size() &&
                   std::isdigit(static_cast<unsigned char>(l[indent.size() + digits])))
                ++digits;
            EXPECT_GT(before.size() + 1 + digits + 1, 79u) << before;
            EXPECT_EQ(before.back(), ',') << before;
            list.append(" ").append(l, indent.size());
        }
        EXPECT_GE(last - at, 2u);
        for (std::size_t i = at; i <= last; ++i) EXPECT_LE(ls[i].size(), 79u) << ls[i];
        std::string want;
        for (u32 n : c.list) want += (want.empty() ? "" : ", ") + std::to_string(n);
        EXPECT_EQ(list, want + c.end);
    }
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

// Effects as the MOD wrote them: the set-volume parameter back on the
// MOD's scale, tone portamento and vibrato with a slide back in one effect,
// and what the converter dropped shown as nothing; on the song's first row
// the effect stands as it came, beside the mark.
TEST(Patterns, ShowsEffectsAsTheMODWroteThem) {
    const struct {
        u8 effect, param;
        const char* shown; // as the grid shows it
        u8 mod_effect, mod_param;
    } effects[] = {
        {0x0, 0x00, "---", 0x0, 0x00}, {0x0, 0x37, "037", 0x0, 0x37}, // arpeggio
        {0x1, 0x02, "102", 0x1, 0x02}, {0x3, 0x10, "310", 0x3, 0x10},
        {0x3, 0x00, "---", 0x0, 0x00}, // tone portamento going on: dropped
        {0x5, 0x30, "530", 0x5, 0x30}, {0x6, 0x03, "603", 0x6, 0x03},
        {0x6, 0xFC, "6FC", 0x6, 0xFC}, {0xA, 0x0F, "A0F", 0xA, 0x0F},
        {0xB, 0x10, "---", 0x0, 0x00}, // the jump: dropped
        {0xC, 0x08, "C08", 0xC, 0x08}, {0xC, 0x00, "C00", 0xC, 0x00},
        {0xC, 0x40, "C40", 0xC, 0x40}, {0xC, 0x41, "C40", 0xC, 0x40}, // held at 64
        {0xC, 0xFF, "C40", 0xC, 0x40}, {0xD, 0x32, "D32", 0xD, 0x32},
        {0xE, 0x02, "E02", 0xE, 0x02}, // fine slide down, not the mark
        {0xE, 0x91, "E91", 0xE, 0x91}, {0xE, 0xC3, "EC3", 0xE, 0xC3},
        {0xE, 0xD0, "ED0", 0xE, 0xD0}, {0xF, 0x06, "F06", 0xF, 0x06}, // speed
        {0xF, 0x1F, "F1F", 0xF, 0x1F}, {0xF, 0x7D, "F7D", 0xF, 0x7D}, // tempo
    };
    // The song starts with pattern 0; its first row keeps each MOD effect.
    const struct {
        u8 effect, param;
        const char* shown;
    } opening[] = {{0xC, 0x20, "C20"}, {0xB, 0x10, "B10"}, {0x5, 0x30, "530"}, {0xF, 0x06, "F06"}};
    modbuilder b;
    b.sample(1, "a", 100).orders({0, 1});
    for (std::size_t i = 0; i < std::size(effects); ++i)
        b.cell(1, static_cast<int>(i), 0, 0, 0, effects[i].effect, effects[i].param);
    for (int c = 0; c < 4; ++c) b.cell(0, 0, c, 0, 0, opening[c].effect, opening[c].param);
    const bytes d = fixture::convert(b.bytes());
    const std::string grid = patterns(d);
    const jsonread::value j = jsonread::parser(json(d)).document();
    auto mod_events = [&](int c, int p) -> const jsonread::value& {
        return j["tracks"][static_cast<std::size_t>(c * 2 + p)]["mod_events"];
    };

    for (std::size_t i = 0; i < std::size(effects); ++i) {
        const auto& e = effects[i];
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + e.shown);
        // Built with +=, which GCC 12's -Wrestrict does not misread.
        std::string want = i < 10 ? "0" : "";
        want += std::to_string(i);
        want += " | --- -- ";
        want += e.shown;
        want += " | --- -- --- | --- -- --- | --- -- ---";
        EXPECT_EQ(row_of(grid, 1, static_cast<int>(i)), want);
        const jsonread::value& m = mod_events(0, 1)[i];
        EXPECT_EQ(m[0].num(), e.mod_effect);
        EXPECT_EQ(m[1].num(), e.mod_param);
        EXPECT_FALSE(m[2].truth());
    }
    EXPECT_EQ(row_of(grid, 0, 0),
              "00 | --- -- C20 | --- -- B10 | --- -- 530 | --- -- F06  song starts");
    for (int c = 0; c < 4; ++c) {
        const jsonread::value& m = mod_events(c, 0)[0];
        EXPECT_EQ(m[0].num(), opening[c].effect) << c;
        EXPECT_EQ(m[1].num(), opening[c].param) << c;
        EXPECT_TRUE(m[2].truth()) << c;
    }
}

// The mark stands on row 0 of the pattern the first order plays, in every
// channel, and nowhere else: not on that pattern's other rows, nor on row 0
// of the patterns played later.
TEST(Patterns, MarksTheOpeningRowOnly) {
    const bytes d = fixture::convert(modbuilder()
                                         .sample(1, "a", 100)
                                         .orders({2, 0, 1, 2})
                                         .cell(0, 0, 0, 856, 1, 0, 0)
                                         .cell(2, 0, 1, 428, 1, 0xE, 0x02)
                                         .bytes());
    const std::string grid = patterns(d);
    EXPECT_EQ(row_of(grid, 2, 0),
              "00 | --- -- --- | C-2 01 E02 | --- -- --- | --- -- ---  song starts");
    EXPECT_EQ(row_of(grid, 0, 0), "00 | C-1 01 --- | --- -- --- | --- -- --- | --- -- ---");
    std::size_t marks = 0;
    for (std::size_t at = 0; (at = grid.find("song starts", at)) != std::string::npos; ++at)
        ++marks;
    EXPECT_EQ(marks, 1u);
    EXPECT_EQ(grid.find("E02 |"), grid.find("C-2 01 E02") + 7) << "the mark is no effect";

    const jsonread::value j = jsonread::parser(json(d)).document();
    for (const jsonread::value& t : std::get<std::vector<jsonread::value>>(j["tracks"].v))
        for (std::size_t r = 0; r < 64; ++r) {
            const bool opening = t["pattern"].num() == 2 && r == 0;
            EXPECT_EQ(t["mod_events"][r][2].truth(), opening)
                << "channel " << t["channel"].num() << " pattern " << t["pattern"].num();
            // The raw event keeps the mark as the second effect.
            if (opening) {
                EXPECT_EQ(static_cast<int>(t["events"][r][2].num()) >> 4, 0xE);
                EXPECT_EQ(t["events"][r][4].num(), 2);
            }
        }
}

// What a module made elsewhere holds beyond a MOD cell follows the row,
// with the channel: a second effect, tone portamento's own parameter beside
// its slide, a mark that is not the song's first row's.
TEST(Patterns, SaysWhatACellCannotHold) {
    // Pattern 1 opens the song; pattern 0's first events stand unpacked, as
    // do the first three of pattern 1's channel 0.
    const bytes base = fixture::convert(modbuilder()
                                            .sample(1, "a", 100)
                                            .orders({1, 0})
                                            .cell(0, 0, 0, 856, 1, 0, 0)
                                            .cell(0, 0, 1, 856, 1, 0x5, 0x30)
                                            .cell(1, 1, 0, 428, 1, 0, 0)
                                            .cell(1, 2, 0, 856, 1, 0, 0)
                                            .bytes());
    const kst::layout_of l = read(base).layout;
    // Where an event's effects and parameters stand in its track.
    auto effects = [&](int c, int p) { return l.track_at[c][p] + 2; };
    auto lowparam = [&](int c, int p) { return l.track_at[c][p] + 3; };
    auto highparam = [&](int c, int p) { return l.track_at[c][p] + 4; };
    const struct {
        const char* what;
        std::vector<std::pair<u32, u8>> changes; // offset, new byte
        int pattern, row;
        const char* after; // what follows the row's cells, which stay as they were
    } cases[] = {
        {"a second effect",
         {{effects(0, 0), 0x70}, {highparam(0, 0), 0x12}},
         0,
         0,
         "  channel 0 also 712"},
        {"a second effect of parameter 0", {{effects(0, 0), 0x70}}, 0, 0, "  channel 0 also 700"},
        {"a mark outside the opening row",
         {{effects(0, 0), 0xE0}, {highparam(0, 0), 2}},
         0,
         0,
         "  channel 0 also E02"},
        {"a portamento's parameter", {{lowparam(1, 0), 0x10}}, 0, 0, "  channel 1 also 310"},
        {"two channels",
         {{lowparam(1, 0), 0x10}, {effects(0, 0), 0x70}},
         0,
         0,
         "  channel 0 also 700  channel 1 also 310"},
        {"a mark of another parameter",
         {{highparam(2, 1), 3}},
         1,
         0,
         "  song starts (mark in channel 0, 1, 3 only)  channel 2 also E03"},
        {"a mark on the opening pattern's second row",
         {{l.track_at[0][1] + 5 + 2, 0xE0}, {l.track_at[0][1] + 5 + 4, 2}},
         1,
         1,
         "  channel 0 also E02"},
        {"one mark",
         {{highparam(0, 1), 0}, {highparam(1, 1), 0}, {highparam(3, 1), 0}},
         1,
         0,
         "  song starts (mark in channel 2 only)  channel 0 also E00  channel 1 also E00  "
         "channel 3 also E00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes d = base;
        for (const auto& [at, to] : c.changes) d[at] = to;
        const std::string row = row_of(patterns(d), c.pattern, c.row);
        constexpr std::size_t cells = 2 + 4 * 13;
        EXPECT_EQ(row.substr(0, cells), row_of(patterns(base), c.pattern, c.row).substr(0, cells));
        EXPECT_EQ(row.substr(std::min(cells, row.size())), c.after);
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

    // Beside the raw fields, the MOD's.
    EXPECT_EQ(j["instruments"][0]["mod_volume"].num(), 64);
    EXPECT_EQ(j["instruments"][1]["mod_volume"].num(), 64);
    EXPECT_EQ(j["instruments"][30]["mod_volume"].num(), 0);
    std::size_t marks = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const jsonread::value& mod = tracks[t]["mod_events"];
        ASSERT_EQ(mod.size(), 64u);
        for (std::size_t r = 0; r < 64; ++r) {
            ASSERT_EQ(mod[r].size(), 3u);
            marks += mod[r][2].truth();
        }
    }
    EXPECT_EQ(marks, 4u);
    const jsonread::value& slide = tracks[2 * 2 + 1]["mod_events"][5];
    EXPECT_EQ(slide[0].num(), 5);
    EXPECT_EQ(slide[1].num(), 0xFC);
}

} // namespace
