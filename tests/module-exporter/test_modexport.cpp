// The way back to MOD: modules built here field by field, walked with the
// shared reader and written as MODs, whose bytes are checked at their
// offsets; and songs that go MOD, module, MOD, module and come back the same.
#include "convert.h"
#include "exportmod.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modexport.h"
#include "posfile.h"
#include "stepio.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kst::event;
using kst::u32;
using kst::u8;
using bytes = std::vector<u8>;

// A module from its fields: tracks packed as plain events, which any
// reader takes as well as runs.
struct kst_builder {
    // build() copies the title without checking its length, so it must fit in kst::text_size.
    std::string title = "song";
    // Sample k, counted from 1, has its record at index k - 1.
    std::array<kst::record, 31> recs{};
    std::array<u8, 256> orders{};
    // The highest pattern stored: build() writes maxpat + 1 patterns for each channel, and an
    // event set in a pattern above it never reaches the module.
    u8 maxpat = 0;
    std::map<std::array<int, 3>, event> events; // channel, pattern, row
    // The bytes of the placed samples in the order of the sample() calls; build() puts them behind
    // the tracks.
    bytes samples;

    kst_builder() {
        orders.fill(kst::end_of_song);
        orders[0] = 0;
        // Empty samples have a place, of no bytes, as the converter gives them.
        for (auto& r : recs) {
            r.name.fill(' ');
            // The volume byte stands 166 above the MOD's volume, so this is 230 for the full 64.
            r.volume = kst::volume_base + 64;
            // An empty place is start and end both at kst::reserved. Both at 0 means no place at
            // all, which the exporter warns about; tests set that by hand.
            r.start = r.end = kst::reserved;
        }
    }
    // A placed sample of n bytes behind the placed ones before it, in bank 0.
    kst_builder& sample(int k, const std::string& name, u32 n, u32 loop_start = 0,
                        u32 loop_end = 0) {
        // The new sample starts at the highest end so far. The data is appended in call order
        // while the exporter takes it in record order, so call sample() with rising k, and once
        // for each k, or records and bytes no longer match.
        u32 at = kst::reserved;
        for (const auto& r : recs) at = std::max(at, r.end);
        auto& r = recs[static_cast<std::size_t>(k - 1)];
        std::fill(r.name.begin(), r.name.end(), ' ');
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 32), r.name.begin());
        r.start = at;
        r.end = at + n;
        r.loop_start = loop_start;
        r.loop_end = loop_end;
        // A loop end other than 0 switches the loop on, even for an empty loop such as 300 to 300.
        // A case that wants a loop start without a loop sets the field afterwards.
        r.loop_flags = loop_end != 0 ? kst::loop_on : 0;
        // The first byte depends on the sample number, 31 for sample 1 and 124 for sample 4, and
        // later bytes count up modulo 256, so a swapped or shifted sample shows.
        for (u32 i = 0; i < n; ++i) samples.push_back(static_cast<u8>(k * 31 + i));
        return *this;
    }
    // Takes channel, pattern, row, whereas cell_of() takes pattern, row, channel. A second event
    // at the same place replaces the first.
    kst_builder& at(int c, int p, int r, event e) {
        events[{c, p, r}] = e;
        return *this;
    }
    // Lays the module out as the fixed header, then the tracks, then the sample bytes. Nothing is
    // validated, so tests can build records the converter would not write and see what the
    // exporter makes of them.
    bytes build() const {
        bytes f(kst::fixed_size, 0);
        std::copy_n(kst::magic, kst::magic_size, f.begin());
        std::fill_n(f.begin() + kst::title_offset, kst::text_size, ' ');
        std::copy(title.begin(), title.end(), f.begin() + kst::title_offset);
        f[kst::count_offset] = kst::samples;
        for (int n = 1; n <= 31; ++n)
            kst::store_record(&f[kst::record_offset(n)], recs[static_cast<std::size_t>(n - 1)]);
        std::copy(orders.begin(), orders.end(), f.begin() + kst::orders_offset);
        // The byte holds the number of channels less one, 3 for four channels.
        f[kst::channel_offset] = kst::channels - 1;
        f[kst::maxpat_offset] = maxpat;
        // Channel is the outer loop: all patterns of channel 0 stand before the first of channel
        // 1. Each track is 64 plain events of 5 bytes, 320 in all.
        for (int c = 0; c < 4; ++c)
            for (int p = 0; p <= maxpat; ++p)
                for (int r = 0; r < 64; ++r) {
                    // Places without an event are written as five zeros. A note of 0xFC must not
                    // be used here, since as first byte it would read as the start of a run.
                    const auto it = events.find({c, p, r});
                    const event e = it == events.end() ? event{} : it->second;
                    f.insert(f.end(), {e.note, e.sample, e.effects, e.lowparam, e.highparam});
                }
        f.insert(f.end(), samples.begin(), samples.end());
        return f;
    }
};

struct exported {
    bytes mod;
    std::vector<std::string> warnings;
};

// A module that cannot be walked fails the test with the reader's own words and gives back an
// empty MOD. cell_of() and be16() read through at(), so they then throw instead of reading past
// the end.
exported export_mod(const bytes& module) {
    const auto e = testing_support::export_mod(module);
    if (!e.walked) {
        kst::message t;
        kst::describe(e.why, t);
        ADD_FAILURE() << "not walked: " << t.view();
        return {};
    }
    EXPECT_TRUE(e.written);
    return {e.mod, e.warnings};
}

// The patterns begin at 1084: 20 bytes of title, 31 sample headers of 30, the song length and the
// byte after it, 128 orders and a tag of 4. A pattern is 64 rows of four 4-byte cells, 1024 bytes,
// so pattern 1, row 9, channel 3 is at 1084 + 1024 + 144 + 12 = 2264.
std::array<u8, 4> cell_of(const bytes& mod, int p, int r, int c) {
    const std::size_t at = 1084 + 1024 * static_cast<std::size_t>(p) + 16 * r + 4 * c;
    return {mod.at(at), mod.at(at + 1), mod.at(at + 2), mod.at(at + 3)};
}

// A MOD stores its words high byte first: 0x01 0xF4 is 500.
u32 be16(const bytes& b, std::size_t at) {
    return static_cast<u32>(b.at(at) << 8 | b.at(at + 1));
}

// Tests compare the whole text, so a warning too many, or in another order, fails as well as a
// missing one.
std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const auto& l : w) s += l + "\n";
    return s;
}

// An event's effects byte holds the first effect in its low nibble, with lowparam, and the second
// in its high nibble, with highparam. 0xA3 with 0 and 0x30 is thus tone portamento plus volume
// slide, which a MOD writes as effect 5 with 0x30. Set volume loses the base of 166 on the way:
// 0xE6 is 230, and 230 - 166 is 64, or 0x40.
TEST(Export, EventsBecomeCells) {
    struct row {
        const char* what;
        event e;
        std::array<u8, 4> cell;
    };
    // Row 5 of pattern 0: no opening-row mark.
    const row rows[] = {
        {"nothing", {}, {0, 0, 0, 0}},
        {"note 13 is 856", {13, 0, 0, 0, 0}, {0x03, 0x58, 0, 0}},
        {"note 48 is 113", {48, 0, 0, 0, 0}, {0x00, 0x71, 0, 0}},
        {"note 1 is 1712", {1, 0, 0, 0, 0}, {0x06, 0xB0, 0, 0}},
        {"note 60 is 57", {60, 0, 0, 0, 0}, {0x00, 0x39, 0, 0}},
        {"sample 0x1A splits into both nibbles", {0, 0x1A, 0, 0, 0}, {0x10, 0, 0xA0, 0}},
        {"plain effect with its parameter", {0, 0, 0x0E, 0x91, 0}, {0, 0, 0x0E, 0x91}},
        {"tone portamento with a parameter", {0, 0, 0x03, 0x10, 0}, {0, 0, 0x03, 0x10}},
        {"porta + slide is effect 5", {0, 0, 0xA3, 0, 0x30}, {0, 0, 0x05, 0x30}},
        {"vibrato + slide is effect 6", {0, 0, 0xA4, 0, 0x03}, {0, 0, 0x06, 0x03}},
        {"set volume 230 is C40", {0, 0, 0x0C, 0xE6, 0}, {0, 0, 0x0C, 0x40}},
        {"set volume 166 is C00", {0, 0, 0x0C, 0xA6, 0}, {0, 0, 0x0C, 0x00}},
        {"set volume above 230 holds at 64", {0, 0, 0x0C, 0xFF, 0}, {0, 0, 0x0C, 0x40}},
        {"set volume below 166 holds at 0", {0, 0, 0x0C, 0x20, 0}, {0, 0, 0x0C, 0x00}},
        {"a second effect other than the slides: the first stays",
         {0, 0, 0x91, 0x22, 0x33},
         {0, 0, 0x01, 0x22}},
        {"the mark's code off the opening row is a second effect",
         {0, 0, 0xE5, 0x30, 0x02},
         {0, 0, 0x05, 0x30}},
    };
    for (const auto& r : rows) {
        // One event in an otherwise empty module, so nothing else can touch the cell. Warnings are
        // not looked at here.
        const auto e = export_mod(kst_builder().at(1, 0, 5, r.e).build());
        EXPECT_EQ(cell_of(e.mod, 0, 5, 1), r.cell) << r.what;
    }
}

// The mark is a second effect of E with highparam 2. On the opening row the exporter drops it
// without a warning and takes the first effect's parameter as it stands, so 0xEC with 0x40 gives
// C40. Taking off the volume base there would turn it into C00.
TEST(Export, OpeningRowKeepsTheMODsEffect) {
    struct row {
        const char* what;
        event e;
        std::array<u8, 4> cell;
    };
    // kstconv leaves the opening row's effects as the MOD had them.
    const row rows[] = {
        {"empty", {0, 0, 0xE0, 0, 2}, {0, 0, 0, 0}},
        {"set volume unconverted", {25, 1, 0xEC, 0x40, 2}, {0x01, 0xAC, 0x1C, 0x40}},
        {"position jump", {0, 0, 0xEB, 0x10, 2}, {0, 0, 0x0B, 0x10}},
        {"vibrato + slide in one effect", {0, 0, 0xE6, 0x03, 2}, {0, 0, 0x06, 0x03}},
        {"portamento with 0", {0, 0, 0xE3, 0x00, 2}, {0, 0, 0x03, 0x00}},
    };
    for (const auto& r : rows) {
        kst_builder b;
        b.maxpat = 2;
        // The song opens with pattern 2, so the opening row is row 0 of that pattern; an exporter
        // that looked at pattern 0 instead would fail here.
        b.orders[0] = 2;
        b.orders[1] = 0;
        for (int c = 0; c < 4; ++c) b.at(c, 2, 0, r.e);
        const auto e = export_mod(b.build());
        for (int c = 0; c < 4; ++c) EXPECT_EQ(cell_of(e.mod, 2, 0, c), r.cell) << r.what;
        EXPECT_EQ(e.warnings.size(), 0u) << r.what << "\n" << joined(e.warnings);
    }
    // The same events elsewhere are two-effect events.
    kst_builder b;
    // On row 1 the same event is an ordinary one with two effects. Its volume 0x40 is 64, below
    // the base of 166, so it is held at 0, and the second effect is lost with a warning.
    b.at(0, 0, 1, {0, 0, 0xEC, 0x40, 2});
    const auto e = export_mod(b.build());
    EXPECT_EQ(cell_of(e.mod, 0, 1, 0), (std::array<u8, 4>{0, 0, 0x0C, 0}));
    ASSERT_EQ(e.warnings.size(), 1u);
    EXPECT_EQ(e.warnings[0], "1 event has two effects; a MOD cell holds one, so the second is "
                             "left out; the first in pattern 0, row 1, channel 0");
}

// Each kind of loss gives one warning, with a count and its first place. First means by pattern
// before channel, though the module stores its tracks channel by channel.
TEST(Export, LossesInCellsAreCountedOnce) {
    kst_builder b;
    b.maxpat = 1;
    b.orders[1] = 1;
    // Channel 0 is stored first, but its note 200 is in pattern 1, so the warning must name note
    // 61 in pattern 0.
    b.at(2, 0, 7, {61, 0, 0, 0, 0}).at(0, 1, 3, {200, 0, 0, 0, 0});
    b.at(3, 1, 9, {0, 0, 0xA3, 0x05, 0x10}).at(3, 1, 10, {0, 0, 0xA4, 0x01, 0x10});
    // The same trap for double effects: the event in channel 0 belongs to pattern 1, and the one
    // to be named is channel 1's in pattern 0.
    b.at(1, 0, 2, {0, 0, 0x51, 0, 0})
        .at(1, 1, 2, {0, 0, 0x21, 0, 0})
        .at(0, 1, 2, {0, 0, 0x11, 0, 0});
    const auto e = export_mod(b.build());
    EXPECT_EQ(joined(e.warnings),
              "2 notes are not one of the 60 notes a MOD holds and are left out; the first in "
              "pattern 0, row 7, channel 2 (note 61)\n"
              "2 tone portamentos or vibratos with a volume slide have a parameter of its own, "
              "which a MOD cannot hold with the slide; it is lost; the first in pattern 1, row "
              "9, channel 3\n"
              "3 events have two effects; a MOD cell holds one, so the second is left out; the "
              "first in pattern 0, row 2, channel 1\n");
    EXPECT_EQ(cell_of(e.mod, 0, 7, 2), (std::array<u8, 4>{0, 0, 0, 0}));
    // The slide's 0x10 is kept and the portamento's own 0x05 is lost, as effect 5 has room for a
    // single parameter.
    EXPECT_EQ(cell_of(e.mod, 1, 9, 3), (std::array<u8, 4>{0, 0, 0x05, 0x10}));
}

// Every row shapes sample 1 of a blank module, then checks its header, the full warning text and
// the size of the MOD.
TEST(Export, SampleHeaders) {
    struct row {
        const char* what;
        std::function<void(kst_builder&)> make;
        // Length, repeat and repeat length count words of 2 bytes: a loop from 200 to 800 is
        // repeat 100, repeat length 300. A repeat length of 1 stands for no loop.
        u32 length_words, volume, repeat, repeat_length;
        std::string warning; // "" for none
    };
    const row rows[] = {
        {"plain", [](kst_builder& b) { b.sample(1, "lead", 1000); }, 500, 64, 0, 1, ""},
        {"looped", [](kst_builder& b) { b.sample(1, "lead", 1000, 200, 800); }, 500, 64, 100, 300,
         ""},
        {"no loop keeps its start",
         [](kst_builder& b) {
             b.sample(1, "lead", 1000);
             // Without a loop the start is still written, 400 bytes as 200 words, so that a module
             // converted from the result can have it again.
             b.recs[0].loop_start = 400;
         },
         500, 64, 200, 1, ""},
        {"flag without a length is no loop, and said",
         [](kst_builder& b) {
             // The empty loop goes, but its start stays in the header: byte 300 is word 150.
             b.sample(1, "lead", 1000, 300, 300);
             b.recs[0].loop_flags = kst::loop_on;
         },
         500, 64, 150, 1,
         "sample 1 \"lead\"'s loop (300 to 300) is no longer than a word; a MOD takes a "
         "one-word loop for none, so it is left out"},
        {"volume 0",
         [](kst_builder& b) {
             b.sample(1, "lead", 10);
             b.recs[0].volume = 166;
         },
         5, 0, 0, 1, ""},
        {"volume byte above 230",
         [](kst_builder& b) {
             b.sample(1, "lead", 10);
             // 240 - 166 would be 74, above the 64 a MOD allows, so the volume is held at 64.
             b.recs[0].volume = 240;
         },
         5, 64, 0, 1,
         "sample 1 \"lead\" has the volume byte 240, outside 166 to 230; it is written as 64"},
        {"volume byte below 166",
         [](kst_builder& b) {
             b.sample(1, "lead", 10);
             b.recs[0].volume = 100;
         },
         5, 0, 0, 1,
         "sample 1 \"lead\" has the volume byte 100, outside 166 to 230; it is written as 0"},
        {"odd length gets a zero byte", [](kst_builder& b) { b.sample(1, "odd", 1001); }, 501, 64,
         0, 1,
         "sample 1 \"odd\" is 1001 bytes long; a MOD holds even lengths, so a zero byte is "
         "added"},
        {"one byte", [](kst_builder& b) { b.sample(1, "one", 1); }, 1, 64, 0, 1,
         "sample 1 \"one\" is 1 byte long; a MOD holds even lengths, so a zero byte is added"},
        {"odd loop", [](kst_builder& b) { b.sample(1, "lp", 1000, 201, 801); }, 500, 64, 100, 300,
         "sample 1 \"lp\"'s loop (201 to 801) stands at an odd byte; a MOD holds words, so it is "
         "moved a byte down"},
        {"longer than a MOD holds", [](kst_builder& b) { b.sample(1, "big", 131072); }, 65535, 64,
         0, 1, "sample 1 \"big\" is 131072 bytes long; a MOD holds 131070, and the rest is cut"},
        {"unplaced",
         [](kst_builder& b) {
             b.recs[0].name[0] = 'x';
             // Start and end of 0 mark a sample without a place, unlike the empty place the
             // constructor gives.
             b.recs[0].start = b.recs[0].end = 0;
             // Shows that the start is dropped with the sample: 64 bytes would be a repeat of 32,
             // and the row expects 0.
             b.recs[0].loop_start = 64;
         },
         0, 64, 0, 1,
         "sample 1 \"x\" had no place in the card, so the module holds none of its bytes; it is "
         "written empty"},
        {"name cut", [](kst_builder& b) { b.sample(1, "a name that is longer than 22", 2); }, 1, 64,
         0, 1,
         "sample 1 \"a name that is longer than 22\"'s name has 29 characters; a MOD holds 22, "
         "and the rest is cut"},
    };
    for (const auto& r : rows) {
        kst_builder b;
        r.make(b);
        const auto e = export_mod(b.build());
        const std::size_t h = 20;
        EXPECT_EQ(be16(e.mod, h + 22), r.length_words) << r.what;
        // The finetune byte is 0 in all these cases.
        EXPECT_EQ(e.mod.at(h + 24), 0) << r.what;
        EXPECT_EQ(e.mod.at(h + 25), r.volume) << r.what;
        EXPECT_EQ(be16(e.mod, h + 26), r.repeat) << r.what;
        EXPECT_EQ(be16(e.mod, h + 28), r.repeat_length) << r.what;
        EXPECT_EQ(joined(e.warnings), r.warning.empty() ? "" : r.warning + "\n") << r.what;
        // The size proves that padding and cutting reach the data and not just the header: 1001
        // bytes count as 501 words and must take 1002 bytes behind the header and the single
        // pattern.
        EXPECT_EQ(e.mod.size(), 1084 + 1024 + 2 * r.length_words) << r.what;
    }
}

TEST(Export, TextsAndTag) {
    kst_builder b;
    // The name has 10 characters with its trailing spaces, so it fits in 22 and must bring no
    // warning.
    b.sample(3, "bass   x  ", 4);
    b.title = "a title of twenty-two";
    const auto e = export_mod(b.build());
    EXPECT_EQ(std::string(e.mod.begin(), e.mod.begin() + 20), "a title of twenty-tw");
    // Trailing spaces go, inner ones stay, NULs fill the rest.
    const std::size_t h = 20 + 2 * 30;
    // Sample 3's header is at 20 + 2 * 30 = 80. The name keeps 8 characters, and 14 NULs fill the
    // field of 22.
    EXPECT_EQ(std::string(e.mod.begin() + h, e.mod.begin() + h + 22),
              std::string("bass   x") + std::string(14, '\0'));
    EXPECT_EQ(std::string(e.mod.begin() + 1080, e.mod.begin() + 1084), "M.K.");
    // The byte between the song length at 950 and the orders at 952 is written as 127.
    EXPECT_EQ(e.mod.at(951), 127);
    EXPECT_EQ(joined(e.warnings),
              "the title has 21 characters; a MOD holds 20, and the rest is cut\n");
}

TEST(Export, SampleBytesInRecordOrderWithPads) {
    kst_builder b;
    b.sample(1, "a", 3).sample(4, "b", 2);
    // Sample 2 got no place: none of its bytes stand in the module.
    b.recs[1].name[0] = 'u';
    // Sample 4 was placed before this, so taking sample 2's place away moves no other sample.
    b.recs[1].start = b.recs[1].end = 0;
    const bytes module = b.build();
    const auto e = export_mod(module);
    // 2108 is the 1084-byte header and one pattern of 1024; the sample data starts there.
    const bytes tail(e.mod.begin() + 2108, e.mod.end());
    // Sample 1's three bytes get a zero to fill the word, and sample 4 follows at once. The zero
    // comes from the exporter and is not in b.samples, where sample 4 starts at index 3.
    EXPECT_EQ(tail,
              (bytes{b.samples[0], b.samples[1], b.samples[2], 0, b.samples[3], b.samples[4]}));
    EXPECT_EQ(be16(e.mod, 20 + 30 + 22), 0u); // the unplaced one
    EXPECT_EQ(be16(e.mod, 20 + 90 + 22), 1u);
}

// A MOD has no field for its number of patterns; a reader takes the highest entry of the order
// list. An unplayed highest pattern must therefore be named behind the song's end: orders 0, 1
// with maxpat 3 become 0, 1, 3 and keep four patterns. With all 128 entries played there is no
// room for that, and the patterns above the highest played are left out.
TEST(Export, OrderList) {
    struct row {
        const char* what;
        std::vector<u8> orders; // played
        u8 maxpat;
        u8 songlen;
        std::vector<u8> written; // the first entries
        int patterns;
        std::string warning;
    };
    const std::vector<u8> all128(128, 1);
    // 130 entries are 2 too many for a MOD. All name pattern 2, the highest, so the cut is the one
    // loss to report.
    const std::vector<u8> all130(130, 2);
    const row rows[] = {
        {"played entries, zeros behind", {1, 0, 1}, 1, 3, {1, 0, 1, 0}, 2, ""},
        {"highest pattern unplayed goes behind the song", {0, 1}, 3, 2, {0, 1, 3, 0}, 4, ""},
        {"more than 128 played",
         all130,
         2,
         128,
         {2, 2, 2},
         3,
         "the song plays 130 order entries; a MOD holds 128, and the rest is cut"},
        {"128 played without the highest",
         all128,
         3,
         128,
         {1, 1},
         2,
         "a MOD whose 128 entries are all played stores patterns up to the highest played, 1; "
         "patterns 2 to 3 are left out"},
        {"128 played, the highest but one",
         all128,
         2,
         128,
         {1, 1},
         2,
         "a MOD whose 128 entries are all played stores patterns up to the highest played, 1; "
         "pattern 2 is left out"},
    };
    for (const auto& r : rows) {
        kst_builder b;
        // The constructor filled the list with end_of_song, so the song ends right behind the
        // copied entries.
        std::copy(r.orders.begin(), r.orders.end(), b.orders.begin());
        b.maxpat = r.maxpat;
        const auto e = export_mod(b.build());
        EXPECT_EQ(e.mod.at(950), r.songlen) << r.what;
        for (std::size_t i = 0; i < r.written.size(); ++i)
            EXPECT_EQ(e.mod.at(952 + i), r.written[i]) << r.what << " entry " << i;
        // The module has no sample bytes, so the size gives the number of patterns stored.
        EXPECT_EQ(e.mod.size(), 1084u + 1024u * static_cast<unsigned>(r.patterns)) << r.what;
        EXPECT_EQ(joined(e.warnings), r.warning.empty() ? "" : r.warning + "\n") << r.what;
    }
}

// Calls the reader directly, because export_mod() counts a module that cannot be walked as a test
// failure.
TEST(Export, MalformedModuleIsNotWalked) {
    bytes m = kst_builder().build();
    m[kst::channel_offset] = 7;
    plat::mem_source src(m);
    kst::layout_of l;
    kst::problem_at why;
    EXPECT_FALSE(kst::walk_module(src, l, why));
    kst::message t;
    kst::describe(why, t);
    EXPECT_EQ(t.view(), "the channel byte is 7, not 3 (4 channels)");
    // The offset points at the faulty byte itself.
    EXPECT_EQ(why.offset, kst::channel_offset);
}

// A module fetched packed is named for what it is; any other file that is
// no module is malformed at offset 0.
TEST(Export, PackedModuleIsNamed) {
    const bytes module = kst_builder().build();
    const struct {
        const char* what;
        bytes file;
        const char* why;
    } cases[] = {
        {"gzip",
         [&] {
             bytes f = module;
             // Three bytes at the front are enough to be taken for gzip; the rest is still the
             // module.
             f[0] = 0x1F, f[1] = 0x8B, f[2] = 8;
             return f;
         }(),
         "it is a gzip file; unpack it first"},
        {"zip, shorter than the magic of a module",
         {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         "it is a zip file; unpack it first"},
        {"a text file", bytes(100, 'x'), "it is a text file, not a module"},
        {"neither", bytes(100, 0x01),
         "malformed at offset 0: not a module: it does not begin with JOV_Kestro_V001"},
    };
    for (const auto& c : cases) {
        testing_support::step_log log;
        testing_support::mem_output out(log);
        testing_support::mem_voice v(log);
        plat::mem_source src(c.file);
        auto job = std::make_unique<kst::export_job>();
        const plat::outcome r = kst::export_module(src, *job, out, v);
        EXPECT_EQ(r.how, plat::ended::refused) << c.what;
        EXPECT_EQ(r.why, c.why) << c.what;
        // Output and voice write their steps to the same log, so an empty one shows that the file
        // was refused before either was used.
        EXPECT_TRUE(log.empty()) << c.what;
    }
}

// MOD, module, MOD, module: the second module is the first, byte for byte.
TEST(Export, ConvertingBackGivesTheModuleAgain) {
    using testing_support::mod_builder;
    const std::vector<std::pair<const char*, bytes>> songs = {
        {"every effect the module keeps", mod_builder()
                                              .title("round")
                                              .sample(1, "lead", 1000, 64, 100, 300)
                                              .sample(2, "bass", 2001, 70)
                                              .sample(5, "one-shot", 500, 10, 120, 1)
                                              .orders({1, 0, 2})
                                              .cell(0, 0, 0, 856, 1, 0xC, 0x50)
                                              .cell(0, 1, 1, 428, 2, 0x5, 0x30)
                                              .cell(0, 2, 2, 214, 1, 0x6, 0x03)
                                              .cell(0, 3, 3, 113, 5, 0xE, 0x91)
                                              .cell(1, 0, 0, 640, 2, 0xB, 0x02)
                                              .cell(1, 0, 1, 0, 0, 0x3, 0x00)
                                              .cell(1, 5, 1, 0, 0, 0x3, 0x00)
                                              .cell(1, 6, 1, 0, 0, 0xB, 0x01)
                                              .cell(2, 63, 3, 1712, 31, 0xF, 0x06)
                                              .bytes()},
        {"an unplayed highest pattern", mod_builder().orders({0}).order(5, 3).bytes()},
    };
    for (const auto& [what, mod] : songs) {
        const bytes first = testing_support::convert(mod).module;
        const auto back = export_mod(first);
        // The modules are compared, not the MODs, so the exporter may lay out the MOD its own way
        // as long as it converts to the same module. For the second song that needs the unplayed
        // pattern named in the order list, or it would be missing here.
        const bytes again = testing_support::convert(back.mod).module;
        EXPECT_EQ(again, first) << what;
    }
}

} // namespace
