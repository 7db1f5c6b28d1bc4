/*
 * Checks reading, the text report, the pattern grid and the JSON of converted modules in memory,
 * without running the program. Modules are built as MOD files, converted to bytes and handed to
 * read(), whose result is compared directly or passed on to report(), patterns() or json().
 * Malformed and borderline inputs are copies of one good file patched at fixed offsets, so those
 * tables depend on the exact bytes the small module converts to. The JSON is parsed back by a
 * small reader defined here and compared with the module it came from.
 */
#include "fixture.h"
#include "kstread.h"
#include "memfile.h"
#include "show.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

namespace {

using fixture::modbuilder;
using fixture::u32;
using fixture::u8;
using bytes = std::vector<u8>;

// Callers pass temporaries, so the module returned has to hold its own data once d is gone.
kstdump::module read(const bytes& d) {
    plat::mem_source src(d);
    return kstdump::read_module(src);
}

// File offset of a field in the record of sample n. Samples count from 1, as in the messages:
// rec(2, 52) is records_offset + record_size + 52.
u32 rec(int n, u32 field) {
    return kst::records_offset + static_cast<u32>(n - 1) * kst::record_size + field;
}
// Offsets within a record. The loop end, patched below as field 48, is the 32-bit value just
// before the start.
constexpr u32 start_field = 52;
constexpr u32 end_field = 56;

void put32(bytes& d, u32 at, u32 v) {
    plat::store_le32(&d[at], v);
}
// Changes only where sample n lies in card memory; its bytes in the file stay put. A different
// length therefore puts the records at odds with the sample data, and 0, 0 leaves the sample
// without a place.
void place(bytes& d, int n, u32 start, u32 end) {
    put32(d, rec(n, start_field), start);
    put32(d, rec(n, end_field), end);
}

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
    // Two orders are played and 0xFF closes the list, so the mark stands at index 2.
    EXPECT_EQ(m.song_length(), 2u);
    EXPECT_EQ(m.orders[2], 0xFF);

    const kst::record& lead = m.records[0];
    EXPECT_EQ(kstdump::trimmed(lead.name), "lead");
    // The first 32 bytes of card memory are reserved, so the first sample starts at 32. Ends are
    // exclusive: 1000 bytes end at 1032, which is also where sample 2 starts.
    EXPECT_EQ(lead.start, 32u);
    EXPECT_EQ(lead.end, 1032u);
    // Loop points count from the start of the sample, not of card memory, so they would stay the
    // same if the sample moved.
    EXPECT_EQ(lead.loop_start, 200u);
    EXPECT_EQ(lead.loop_end, 800u);
    EXPECT_TRUE(kst::looped(lead));
    // A MOD volume v becomes 166 + v: the full 64 gives 230, and 32 gives the 198 of sample 2.
    EXPECT_EQ(lead.volume, 230);
    const kst::record& bass = m.records[1];
    EXPECT_EQ(bass.start, 1032u);
    EXPECT_EQ(kst::length(bass), 2000u);
    EXPECT_FALSE(kst::looped(bass));
    EXPECT_EQ(bass.volume, 198);
    EXPECT_TRUE(kst::placed(m.records[30])); // empty, but given a place
    EXPECT_EQ(kst::length(m.records[30]), 0u);

    // Two patterns of four channels. track() takes the channel first and the pattern second.
    ASSERT_EQ(k.tracks.size(), 8u);
    EXPECT_EQ(k.track(0, 0)[0], (kst::event{13, 1, 0xE0, 0, 2}));
    // A volume set by an effect uses the scale of the records: 166 + 0x20 is 198.
    EXPECT_EQ(k.track(1, 0)[8], (kst::event{25, 2, 0x0C, 166 + 0x20, 0}));
    EXPECT_EQ(k.track(2, 1)[0], (kst::event{37, 1, 0, 0, 0}));
    EXPECT_EQ(k.track(3, 1)[63], kst::event{});

    // The track area ends exactly where the sample bytes begin.
    ASSERT_EQ(m.sample_data_offset, kst::fixed_size + m.track_area_size());
    // Asserted, not just expected: the comparison below takes its length from d alone and would
    // run past the end of mod if there were more bytes than the MOD holds.
    ASSERT_EQ(m.sample_data_size, 3000u);
    const std::size_t mod_samples = kst::header_size + 2 * kst::pattern_bytes;
    EXPECT_TRUE(std::equal(d.begin() + static_cast<std::ptrdiff_t>(m.sample_data_offset), d.end(),
                           mod.begin() + static_cast<std::ptrdiff_t>(mod_samples)));
}

// Only pattern 63 is played, yet the ones before it are stored too: 64 patterns of 4 tracks make
// 256. The next pattern byte, 64, is one of the faults below.
TEST(ReadModule, TakesAllSixtyFourPatterns) {
    const kstdump::module m = read(fixture::convert(modbuilder().orders({63}).bytes()));
    EXPECT_EQ(m.layout.maxpat, 63);
    EXPECT_EQ(m.tracks.size(), 256u);
}

// Where a problem is reported: an offset, or one counted back from the end
// of the patched file.
struct where {
    // Not explicit, so that a row of the table can give a plain number as its offset.
    constexpr where(std::uint64_t at, bool back = false) : n(at), from_end(back) {}
    // Needs the file after the patch, since a patch may change its size: with the last byte gone,
    // before_end(0) is the new end, one lower than in the good file.
    std::uint64_t in(const bytes& d) const { return from_end ? d.size() - n : n; }
    std::uint64_t n;
    bool from_end;
};
constexpr where before_end(std::uint64_t n) {
    return {n, true};
}

// One way to spoil the good file. The first item of track 0 fills one row and the repeat item the
// other 63, so a count of 64 would reach 65 rows, while 0 and 1 are refused as too small for a
// repeat.
struct broken {
    const char* what;
    // Works in place and may resize the file. An event takes 5 bytes, so the one starting at 2298
    // runs to 2302 and a file cut to 2300 fails at 2298. With the last track one byte short, 4
    // bytes of its final event remain, hence before_end(4).
    std::function<void(bytes&)> patch;
    where offset;
    // Part of the message, with the numbers that matter: sample 2 grown to 4000 bytes makes 1000 +
    // 4000 = 5000 claimed against the 3000 held.
    const char* says;
};

// The small module: sample 1 at 32-1032, sample 2 at 1032-3032, samples 3
// to 31 empty at 3032; track 0 is a plain item at 2291, then a repeat item
// whose count (63) stands at 2297.
const broken faults[] = {
    {"wrong magic", [](bytes& d) { d[3] = 'x'; }, 0, "not a module"},
    {"other version", [](bytes& d) { d[14] = '2'; }, 0, "not a module"},
    {"shorter than the magic", [](bytes& d) { d.resize(10); }, 0, "not a module"},
    {"ends in the fixed part", [](bytes& d) { d.resize(2000); }, 2000, "inside the fixed part"},
    {"zero byte", [](bytes& d) { d[47] = 1; }, 47, "after the title is 1, not 0"},
    {"sample count", [](bytes& d) { d[48] = 30; }, 48, "sample count is 30, not 31"},
    {"channel byte", [](bytes& d) { d[2289] = 7; }, 2289, "channel byte is 7, not 3"},
    {"pattern byte", [](bytes& d) { d[2290] = 64; }, 2290, "pattern byte is 64"},
    {"order past maxpat", [](bytes& d) { d[2034] = 2; }, 2034, "plays pattern 2"},
    {"repeat count 1", [](bytes& d) { d[2297] = 1; }, 2297, "count 1 is below 2"},
    {"repeat count 0", [](bytes& d) { d[2297] = 0; }, 2297, "count 0 is below 2"},
    {"repeat past row 63", [](bytes& d) { d[2297] = 64; }, 2297, "past 64 rows"},
    {"no track area", [](bytes& d) { d.resize(2291); }, 2291, "runs past the end"},
    {"cut in an event", [](bytes& d) { d.resize(2300); }, 2298, "runs past the end"},
    {"cut in the last track", [](bytes& d) { d.resize(d.size() - 3000 - 1); }, before_end(4),
     "runs past the end"},
    {"crosses into bank 1", [](bytes& d) { place(d, 2, kst::bank - 1000, kst::bank + 1000); },
     rec(2, start_field), "crosses a bank boundary"},
    {"past 1 MiB", [](bytes& d) { place(d, 2, 4 * kst::bank - 1000, 4 * kst::bank + 1000); },
     rec(2, start_field), "outside the card's 1 MiB"},
    {"empty, at 1 MiB", [](bytes& d) { place(d, 3, 4 * kst::bank, 4 * kst::bank); },
     rec(3, start_field), "outside the card's 1 MiB"},
    {"in the reserved bytes", [](bytes& d) { place(d, 1, 0, 1000); }, rec(1, start_field),
     "reserved first 32 bytes"},
    {"empty, reserved", [](bytes& d) { place(d, 3, 16, 16); }, rec(3, start_field),
     "reserved first 32 bytes"},
    {"overlap", [](bytes& d) { place(d, 2, 1030, 3030); }, rec(2, start_field),
     "overlaps sample 1"},
    {"inside another", [](bytes& d) { place(d, 3, 100, 200); }, rec(3, start_field),
     "overlaps sample 1"},
    {"ends before it starts", [](bytes& d) { place(d, 2, 3032, 1032); }, rec(2, start_field),
     "before it starts"},
    {"sample data short", [](bytes& d) { d.pop_back(); }, before_end(0), "holds 2999 bytes"},
    {"a sample grown", [](bytes& d) { place(d, 2, 1032, 5032); }, before_end(0), "take 5000"},
    // A reader finds each sample behind the placed ones before it: bytes of
    // an unplaced sample, or any to spare, leave it reading the wrong ones.
    {"an unplaced sample's bytes", [](bytes& d) { place(d, 2, 0, 0); }, before_end(2000),
     "holds 3000 bytes, but the placed samples take 1000"},
    {"sample data to spare", [](bytes& d) { d.push_back(0); }, before_end(1), "holds 3001 bytes"},
    {"sample number 32", [](bytes& d) { d[2292] = 32; }, 2292, "sample number 32 is above 31"},
    {"sample number 255", [](bytes& d) { d[2292] = 255; }, 2292, "sample number 255 is above 31"},
    {"a loop past its sample", [](bytes& d) { put32(d, rec(1, 48), 1001); }, rec(1, 48),
     "loop ends at 1001, past its 1000 bytes"},
};

TEST(ReadModule, FlagsEachMalformation) {
    const bytes good = fixture::convert(fixture::small_mod());
    // The patch has to be the only fault in each case, so the file must pass without one.
    ASSERT_NO_THROW(read(good));
    for (const broken& b : faults) {
        SCOPED_TRACE(b.what);
        bytes d = good;
        b.patch(d);
        try {
            read(d);
            // Reached only when read() returns. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const kstdump::malformed& e) {
            // Surplus sample data is reported at the first byte no placed sample claims: with
            // sample 2 unplaced, 1000 of 3000 bytes are claimed and the offset lies 2000 before
            // the end.
            EXPECT_EQ(e.problem.offset, b.offset.in(d));
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

// Layouts at the edges of the checks that a player handles fine.
TEST(ReadModule, AcceptsPlacesAtTheEdges) {
    const bytes good = fixture::convert(fixture::small_mod());
    // As ends are exclusive, a sample may end exactly at a bank's end or at 1 MiB. The moved
    // sample keeps its 2000 bytes so that the sample data still adds up. An empty sample takes no
    // memory and may lie inside sample 1, where one of 100 bytes counts as an overlap.
    const struct {
        const char* what;
        std::function<void(bytes&)> patch;
    } edges[] = {
        {"up to a bank's end", [](bytes& d) { place(d, 2, kst::bank - 2000, kst::bank); }},
        {"from a bank's start", [](bytes& d) { place(d, 2, 3 * kst::bank, 3 * kst::bank + 2000); }},
        {"up to 1 MiB", [](bytes& d) { place(d, 2, 4 * kst::bank - 2000, 4 * kst::bank); }},
        {"empty inside another", [](bytes& d) { place(d, 3, 500, 500); }},
        {"an order list of none", [](bytes& d) { d[2033] = 0xFF; }},
        {"a loop up to its sample's end", [](bytes& d) { put32(d, rec(1, 48), 1000); }},
        {"sample number 31", [](bytes& d) { d[2292] = 31; }},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.what);
        bytes d = good;
        e.patch(d);
        EXPECT_NO_THROW(read(d));
    }
}

// Eight samples of 131070 bytes: one fits bank 0, two each banks 1 to 3, the
// eighth gets no place.
TEST(Report, ShowsTheMemoryPicture) {
    modbuilder b;
    // 131070 bytes are 65535 words, the most a MOD's 16-bit length can give. Two of them need
    // 262140 bytes: banks 1 to 3 have room for 262143, but bank 0 has 32 fewer because of the
    // reserved bytes.
    for (int n = 1; n <= 8; ++n) {
        std::string name = "s";
        b.sample(n, name += std::to_string(n), 131070);
    }
    const kstdump::module m = read(fixture::convert(b.bytes()));
    EXPECT_FALSE(kst::placed(m.layout.records[7]));
    EXPECT_EQ(m.layout.sample_data_size, 7u * 131070); // the eighth's bytes are left out

    const std::string r = kstdump::report(m, "big.KST");
    // The bar has 20 marks and, like the percentage, is rounded down, so 262140 of 262143 shows
    // 99% and 19 marks. Sample 9 is empty but still placed, right behind the data in bank 3: 3 *
    // 262144 + 262140 = 1048572. The sample data follows 2291 fixed bytes and 48 bytes of tracks,
    // at 2339.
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

// Notes count from 1 in octaves of twelve: 13 is C-1, so 16, three semitones up, is D#1. 0 means
// no note, and 61 is the first value past the five octaves.
TEST(Report, NamesNotes) {
    const struct {
        u8 note;
        const char* name;
    } notes[] = {{0, "---"},  {1, "C-0"},  {12, "B-0"}, {13, "C-1"},
                 {16, "D#1"}, {48, "B-3"}, {60, "B-4"}, {61, "???"}};
    for (const auto& n : notes) EXPECT_EQ(kstdump::note_name(n.note), n.name) << int(n.note);
}

// A file that cannot be opened gives an empty string, so a missing grid shows up as a mismatch.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Pattern 0 is stored but not played; pattern 1 opens the song.
bytes tiny_mod() {
    // A cell is given as pattern, row, channel, period, sample, effect and parameter, while
    // track() takes the channel before the pattern. The cells touch the first and last rows and
    // all four channels. Parameter 0x40 is a MOD's top volume, 64, and 0x41 is one above it.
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

// Compares the whole text, so a change in spacing or wording needs a new tiny.grid too.
TEST(Patterns, TinySongGrid) {
    const kstdump::module m = read(fixture::convert(tiny_mod()));
    EXPECT_EQ(kstdump::patterns(m), slurp(KST_TESTDATA "/tiny.grid"));
}

// A JSON reader just large enough for what kstdump writes. Strings come
// back as bytes: \u escapes stand for the byte of that value.
struct value {
    // The first alternative is the default, so a value made without content is null.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<value>,
                 std::map<std::string, value>>
        v;
    const value& operator[](const std::string& k) const {
        // A missing key or a value of another type throws, which fails the test instead of passing
        // as some default.
        return std::get<std::map<std::string, value>>(v).at(k);
    }
    // The index itself is not checked, so a test has to know the size before it goes through an
    // array.
    const value& operator[](std::size_t i) const { return std::get<std::vector<value>>(v).at(i); }
    std::size_t size() const { return std::get<std::vector<value>>(v).size(); }
    double num() const { return std::get<double>(v); }
    const std::string& str() const { return std::get<std::string>(v); }
    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v); }
};

// Recursive descent over the text with one position, i_: any() looks at the next character and
// calls itself for the members of objects and arrays. Errors end the parse with an exception,
// never with a partial value.
class parser {
  public:
    // Keeps a reference, so the text has to outlive the parser. The values it returns own their
    // strings and do not need it.
    explicit parser(const std::string& s) : s_(s) {}
    value document() {
        value v = any();
        space();
        // Without this, a second document or stray output after the first would go unnoticed.
        if (i_ != s_.size()) fail("text after the document");
        return v;
    }

  private:
    [[noreturn]] void fail(const std::string& why) {
        throw std::runtime_error(why + " at " + std::to_string(i_));
    }
    void space() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }
    // Moves on only when c is next, apart from skipping white space, so a caller can try one
    // character and then another.
    bool take(char c) {
        space();
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected ") + c);
    }
    // Does not skip white space itself; any() has done so before it tries the words.
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    std::string string() {
        expect('"');
        std::string out;
        while (true) {
            if (i_ >= s_.size()) fail("unterminated string");
            const char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) fail("control byte in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = s_.at(i_++);
            if (e == 'u') {
                const unsigned long cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                if (cp > 0xFF) fail("code point above one byte");
                out += static_cast<char>(cp);
                i_ += 4;
            } else if (e == '"' || e == '\\' || e == '/') {
                out += e;
            } else {
                fail("unknown escape");
            }
        }
    }
    value any() {
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            std::map<std::string, value> obj;
            if (!take('}')) {
                do {
                    std::string k = string();
                    expect(':');
                    // emplace() keeps the first of two equal keys, so without this check a
                    // repeated key would be lost silently.
                    if (!obj.emplace(k, any()).second) fail("duplicate key " + k);
                } while (take(','));
                expect('}');
            }
            return {std::move(obj)};
        }
        if (c == '[') {
            ++i_;
            std::vector<value> arr;
            if (!take(']')) {
                // A comma has to be followed by a value: in "[1,]" any() meets the bracket, and
                // std::stod throws because it is not a number.
                do arr.push_back(any());
                while (take(','));
                expect(']');
            }
            return {std::move(arr)};
        }
        if (c == '"') return {string()};
        if (word("true")) return {true};
        if (word("false")) return {false};
        if (word("null")) return {nullptr};
        std::size_t used = 0;
        // Anything not recognised so far has to be a number, or std::stod throws. The slice of 32
        // characters avoids copying the rest of the text for each number; used tells how many of
        // them belonged to it.
        const double d = std::stod(s_.substr(i_, 32), &used);
        i_ += used;
        return {d};
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

TEST(Json, ParsesBackToTheModule) {
    // The title holds a quote, a backslash, a byte above 0x7F and a control byte, which JSON has
    // to escape or encode.
    modbuilder b = modbuilder()
                       .title("say \"hi\" \\ \xE9\x01")
                       .sample(1, "lead", 1000, 64, 100, 300)
                       .orders({0, 1, 0});
    // Samples 1 and 2 share bank 0, 3 to 8 fill banks 1 to 3 in pairs, and that leaves no room for
    // 9.
    for (int n = 2; n <= 9; ++n) b.sample(n, "s", 131070); // sample 9 gets no place
    b.cell(1, 5, 2, 856, 0x1F, 0x5, 0xFC);
    const kstdump::module m = read(fixture::convert(b.bytes()));
    const std::string text = kstdump::json(m);
    const value j = parser(text).document();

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
        const value& in = j["instruments"][n];
        const kst::record& s = l.records[n];
        EXPECT_EQ(in["number"].num(), static_cast<double>(n + 1));
        EXPECT_EQ(in["name"].str(), kstdump::trimmed(s.name));
        // A double holds a 32-bit number exactly, so comparing for equality is sound here.
        EXPECT_EQ(in["start"].num(), s.start);
        EXPECT_EQ(in["end"].num(), s.end);
        EXPECT_EQ(in["loop_start"].num(), s.loop_start);
        EXPECT_EQ(in["loop_end"].num(), s.loop_end);
        EXPECT_EQ(in["volume"].num(), s.volume);
        // A sample without a place has a null length, not 0, which keeps it apart from an empty
        // sample that has one.
        EXPECT_EQ(in["length"].is_null(), !kst::placed(s));
        if (kst::placed(s)) {
            EXPECT_EQ(in["length"].num(), kst::length(s));
        }
    }
    // The MOD gives its loop in words: start 100 and length 300 are bytes 200 and 600, so the loop
    // ends at 800.
    EXPECT_EQ(j["instruments"][0]["loop_end"].num(), 800);
    EXPECT_TRUE(j["instruments"][8]["bank"].is_null());

    const value& mem = j["memory"];
    EXPECT_EQ(mem["banks"][1]["used"].num(), 262140);
    EXPECT_EQ(mem["banks"][0]["room"].num(), 262111);
    ASSERT_EQ(mem["not_placed"].size(), 1u);
    EXPECT_EQ(mem["not_placed"][0].num(), 9);

    EXPECT_EQ(j["track_area"]["packed_size"].num(), static_cast<double>(l.track_area_size()));
    EXPECT_EQ(j["sample_data"]["offset"].num(), static_cast<double>(l.sample_data_offset));

    const value& tracks = j["tracks"];
    ASSERT_EQ(tracks.size(), m.tracks.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        // Each track is looked up by its own labels, not by its position, so the order of the
        // array is not part of this check.
        const int c = static_cast<int>(tracks[t]["channel"].num());
        const int p = static_cast<int>(tracks[t]["pattern"].num());
        const value& ev = tracks[t]["events"];
        ASSERT_EQ(ev.size(), 64u);
        for (std::size_t r = 0; r < 64; ++r) {
            const kst::event& e = m.track(c, p)[r];
            const u8 want[] = {e.note, e.sample, e.effects, e.lowparam, e.highparam};
            // Stops at the first wrong value; a shifted track would otherwise report hundreds.
            for (std::size_t k = 0; k < 5; ++k)
                ASSERT_EQ(ev[r][k].num(), want[k]) << "channel " << c << " pattern " << p;
        }
    }
    // Checks the module itself for the cell set above, since the comparison with the JSON would
    // not notice an event decoded wrongly and then printed faithfully. Period 856 is note 13.
    EXPECT_EQ(m.track(2, 1)[5], (kst::event{13, 0x1F, 0xA3, 0, 0xFC}));
}

} // namespace
