// Real songs that nobody here wrote, fetched from Debian's game packages by
// fetch.sh, run through the built kstconv and compared with libopenmpt's
// reading of the same file. A 4-channel ProTracker MOD must convert and agree
// cell by cell; anything else must be refused without leaving a file. The
// way back to a MOD is test_corpus_back.cpp's, the WAVE files test_corpus_wave.cpp's.
#include "corpus.h"
#include "kstread.h"
#include "memfile.h"
#include "modbuilder.h"
#include "reference.h"
#include "run.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

using namespace corpus;
using namespace testing_support;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

std::string where(unsigned p, unsigned r, unsigned c) {
    return "pattern " + std::to_string(p) + " row " + std::to_string(r) + " channel " +
           std::to_string(c);
}

// The refusal names what libopenmpt read the file as.
std::string refusal_names(const std::string& type, int channels) {
    static const std::map<std::string, std::string> names = {
        {"xm", "an XM"},          {"s3m", "an S3M"}, {"it", "an IT"},  {"mtm", "an MTM"},
        {"669", "a 669"},         {"stm", "an STM"}, {"med", "a MED"}, {"okt", "an Oktalyzer"},
        {"dbm", "a DigiBooster"}, {"mid", "a MIDI"},
    };
    if (type == "mod") return channels == 4 ? "" : "not a 4-channel MOD";
    auto it = names.find(type);
    return it == names.end() ? "" : it->second;
}

// One file: converts and agrees with libopenmpt when libopenmpt reads a
// 4-channel MOD or Soundtracker song, else is refused. Says which of the two it expected, and
// how libopenmpt read the file.
void check_file(const fs::path& name, bool& four, std::string& what) {
    const bytes file = read_file(name);
    std::ostringstream log;
    std::unique_ptr<openmpt::module> lib;
    try {
        lib = std::make_unique<openmpt::module>(std::vector<char>(file.begin(), file.end()), log);
    } catch (const openmpt::exception&) {
    }
    const std::string type = lib ? lib->get_metadata("type") : "";
    const bool st15 = type == "stk";
    four = lib && (type == "mod" || st15) && lib->get_num_channels() == 4;
    what = lib ? lib->get_metadata("type_long") + ", " + std::to_string(lib->get_num_channels()) +
                     " channels"
               : "not read by libopenmpt";

    temp_dir dir;
    write_file(dir / "song.mod", file);
    auto r = run(kstconv, {"song.mod"}, dir.path());

    if (!four) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("kstconv: song.mod: ", 0), 0u) << r.err;
        EXPECT_GT(r.err.size(), std::string("kstconv: song.mod: \n").size()) << r.err;
        const std::string names = lib ? refusal_names(type, lib->get_num_channels()) : "";
        EXPECT_NE(r.err.find(names), std::string::npos) << "refusal should name " << names;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.mod"});
        return;
    }

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "converting... please wait !\n");
    // The tunes the warning of the jumps left out counts are the subsongs
    // libopenmpt finds.
    if (r.err.find("(effect B)") != std::string::npos) {
        const std::int32_t subsongs = lib->get_num_subsongs();
        const std::string tunes = "the order list holds " + std::to_string(subsongs) + " tunes";
        if (subsongs > 1)
            EXPECT_NE(r.err.find(tunes), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find(" tunes, which"), std::string::npos) << r.err;
    }
    ASSERT_EQ(dir.entries(), (std::vector<std::string>{"song.KST", "song.mod"}));
    const bytes m = read_file(dir / "song.KST");
    // Decoded and checked by the inspector's reader, which shares nothing
    // with the converter's writing code.
    kstdump::module k;
    try {
        plat::mem_source src(m, "song.KST");
        k = kstdump::read_module(src);
    } catch (const kstdump::malformed& e) {
        FAIL() << "module is malformed at offset " << e.problem.offset << ": " << e.what();
    }

    const mod_header h = read_header(file, st15);
    EXPECT_EQ(k.layout.maxpat, h.maxpat);
    ASSERT_GE(lib->get_num_patterns(), static_cast<std::int32_t>(k.layout.maxpat + 1));

    // Each cell: libopenmpt's note and instrument beside the module's event.
    struct pair {
        unsigned c, p, row;
        int note, inst;
        kst::event e;
    };
    std::vector<pair> cells;
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned p = 0; p <= k.layout.maxpat; ++p) {
            const auto pi = static_cast<std::int32_t>(p);
            ASSERT_EQ(lib->get_pattern_num_rows(pi), 64) << "pattern " << p;
            for (unsigned row = 0; row < 64; ++row) {
                const auto ri = static_cast<std::int32_t>(row), ci = static_cast<std::int32_t>(c);
                cells.push_back({c, p, row,
                                 lib->get_pattern_row_channel_command(
                                     pi, ri, ci, openmpt::module::command_note),
                                 lib->get_pattern_row_channel_command(
                                     pi, ri, ci, openmpt::module::command_instrument),
                                 k.track(static_cast<int>(c), static_cast<int>(p))[row]});
            }
        }
    }
    // The two number their notes from different origins: one offset, the
    // most common difference, must hold for every note.
    std::map<int, std::size_t> diffs;
    for (const auto& x : cells)
        if (x.note != 0 && x.e.note != 0) ++diffs[x.note - x.e.note];
    const int offset =
        diffs.empty() ? 0 : std::max_element(diffs.begin(), diffs.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
    findings bad;
    for (const auto& x : cells) {
        const std::string at = where(x.p, x.row, x.c);
        if (x.e.sample != x.inst)
            bad.add(at + ": sample " + std::to_string(x.e.sample) + ", libopenmpt " +
                    std::to_string(x.inst));
        // A note the module cannot hold is left out; libopenmpt's must then
        // lie outside the module's range too.
        const int held = x.note - offset;
        if (x.note == 0 && x.e.note != 0)
            bad.add(at + ": note " + std::to_string(x.e.note) + " where libopenmpt has none");
        else if (x.note != 0 && x.e.note == 0 && held >= 12 && held <= 48)
            bad.add(at + ": no note where libopenmpt has " + std::to_string(x.note));
        else if (x.note != 0 && x.e.note != 0 && x.note - x.e.note != offset)
            bad.add(at + ": note " + std::to_string(x.e.note) + ", libopenmpt " +
                    std::to_string(x.note) + ", against an offset of " + std::to_string(offset));
    }
    EXPECT_EQ(bad.count, 0u) << bad.text();

    // Samples: libopenmpt gives count and names; lengths and loops come
    // from the MOD's own headers, read by the rules above, and from libxmp.
    EXPECT_EQ(m[kst::count_offset], 31u);
    const auto names = lib->get_sample_names();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(lib->get_num_samples()));
    ASSERT_LE(names.size(), 31u);
    findings smp;
    std::size_t data = 0;
    for (int n = 1; n <= 31; ++n) {
        const kst::record& rec = k.layout.sample(n);
        const expected_sample& e = h.smp[static_cast<std::size_t>(n)];
        const std::string who = "sample " + std::to_string(n);
        const std::string name = trimmed(std::string(rec.name.begin(), rec.name.end()));
        if (static_cast<std::size_t>(n) <= names.size()) {
            if (ascii(names[static_cast<std::size_t>(n - 1)]) &&
                name != trimmed(names[static_cast<std::size_t>(n - 1)]))
                smp.add(who + ": name \"" + name + "\", libopenmpt \"" +
                        names[static_cast<std::size_t>(n - 1)] + "\"");
        } else if (!name.empty() || !kst::placed(rec) || kst::length(rec) != 0) {
            smp.add(who + ": not an empty record");
        }
        if (rec.volume != e.volume)
            smp.add(who + ": volume byte " + std::to_string(rec.volume) + ", header " +
                    std::to_string(e.volume));
        if (rec.loop_start != e.loop_start || rec.loop_end != e.loop_end ||
            kst::looped(rec) != e.looped)
            smp.add(who + ": loop " + std::to_string(rec.loop_start) + " to " +
                    std::to_string(rec.loop_end) + ", header gives " +
                    std::to_string(e.loop_start) + " to " + std::to_string(e.loop_end));
        if (!kst::placed(rec)) continue;
        if (kst::length(rec) != e.length)
            smp.add(who + ": length " + std::to_string(kst::length(rec)) + ", header gives " +
                    std::to_string(e.length));
        // The bytes unchanged, from the sample's own place in the MOD; only
        // what the file lacks is zero.
        for (std::uint32_t i = 0; i < e.length && i < kst::length(rec); ++i) {
            const std::size_t from = e.from + i, to = k.layout.sample_data_offset + data + i;
            const std::uint8_t want = from < file.size() ? file[from] : 0;
            if (to >= m.size() || m[to] != want) {
                smp.add(who + ": byte " + std::to_string(i) + " differs from the MOD's");
                break;
            }
        }
        data += kst::length(rec);
    }
    EXPECT_EQ(m.size(), k.layout.sample_data_offset + data);
    check_with_xmp(file, k, h, smp);
    EXPECT_EQ(smp.count, 0u) << smp.text();
}

// Soundtracker songs as the early trackers saved them: text names, exact
// periods, samples 1 to 15, loops counted in bytes. Debian's packages hold
// none, so they are built here and read by the same references.
std::vector<std::pair<std::string, bytes>> soundtracker_songs() {
    std::vector<std::pair<std::string, bytes>> songs;
    const std::uint16_t table[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                   428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                   214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        st_builder b;
        b.title("st song " + std::to_string(seed));
        const int used = 4 + static_cast<int>(seed) * 3;
        for (int n = 1; n <= used; ++n) {
            const std::uint32_t len = 2 * (200 + rng() % 4000);
            const bool loop = rng() % 2 == 0;
            const auto start = static_cast<std::uint16_t>(loop ? rng() % (len / 2) : 0);
            const auto words = static_cast<std::uint16_t>(loop ? 1 + rng() % (len / 2) : 1);
            b.sample(n, "st-0" + std::to_string(seed) + ":smp" + std::to_string(n), len,
                     static_cast<std::uint8_t>(rng() % 65), start, words);
        }
        const int patterns = 1 + static_cast<int>(rng() % 6);
        std::vector<std::uint8_t> order;
        for (int i = 0; i < 2 * patterns; ++i)
            order.push_back(static_cast<std::uint8_t>(i % patterns));
        for (std::size_t i = 0; i < order.size(); ++i) b.poke(472 + i, order[i]);
        b.poke(470, static_cast<std::uint8_t>(order.size()));
        for (int p = 0; p < patterns; ++p)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 4; ++c) {
                    if (rng() % 3 != 0) continue;
                    const std::uint16_t period = table[rng() % 36];
                    const auto smp = static_cast<std::uint8_t>(1 + rng() % used);
                    const auto fx = static_cast<std::uint8_t>(rng() % 3);
                    b.cell(p, r, c,
                           {static_cast<std::uint8_t>((smp & 0xF0) | period >> 8),
                            static_cast<std::uint8_t>(period),
                            static_cast<std::uint8_t>((smp & 0x0F) << 4 | fx),
                            static_cast<std::uint8_t>(fx != 0 ? rng() % 256 : 0)});
                }
        songs.push_back({"built-st-" + std::to_string(seed) + ".mod", b.bytes()});
    }
    return songs;
}

// The files are whatever was fetched when the test runs, so they are
// walked here rather than listed as tests when the build is made.
TEST(Corpus, EachFileConvertsOrIsRefusedAsLibopenmptReadsIt) {
    const auto files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no MOD files in " << corpus_dir()
                     << "; run tests/corpus/fetch.sh there (or set KST_CORPUS)";
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int converted = 0, refused = 0, failed = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const int parts = result->total_part_count();
        bool four = false;
        std::string what;
        check_file(corpus_dir() / f, four, what);
        const bool ok = result->total_part_count() == parts;
        (ok ? four ? converted : refused : failed)++;
        std::printf("%-36s %-40s %s\n", f.c_str(), what.c_str(),
                    !ok    ? "FAILED"
                    : four ? "converted, agrees"
                           : "refused");
    }
    std::printf("%zu files: %d converted and agree with libopenmpt and libxmp, %d refused, %d "
                "failed\n",
                files.size(), converted, refused, failed);
    // Both sides must stay in the corpus, or half of this test checks nothing.
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0);
}

TEST(Corpus, SoundtrackerSongsAgreeWithLibopenmptAndLibxmp) {
    temp_dir dir;
    const int reads = xmp_reads;
    for (const auto& [name, song] : soundtracker_songs()) {
        SCOPED_TRACE(name);
        write_file(dir / name, song);
        bool four = false;
        std::string what;
        check_file(dir / name, four, what);
        EXPECT_TRUE(four) << what;
        std::printf("%-36s %s\n", name.c_str(), what.c_str());
    }
#ifdef KST_HAVE_XMP
    EXPECT_EQ(xmp_reads - reads, 3) << "libxmp should read every built song";
#endif
}

} // namespace
