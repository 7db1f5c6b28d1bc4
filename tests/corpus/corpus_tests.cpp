// Real songs that nobody here wrote, fetched from Debian's game packages by
// fetch.sh, run through the built kstconv and compared with libopenmpt's
// reading of the same file. A 4-channel ProTracker MOD must convert and agree
// cell by cell; anything else must be refused without leaving a file. The
// module then goes back to a MOD through kst2mod's core, which must play as
// the original does once made into what a module holds.
#include "exportmod.h"
#include "kstread.h"
#include "kstwalk.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modexport.h"
#include "run.h"
#include "wavebytes.h"

#include <libopenmpt/libopenmpt.hpp>
#ifdef KST_HAVE_XMP
#include <xmp.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string pcmprep = program("KST_PCMPREP", PCMPREP_PATH);

fs::path corpus_dir() {
    return program("KST_CORPUS", CORPUS_DIR);
}

std::vector<std::string> corpus_files(const std::string& want = ".mod") {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && ext == want) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the MOD's own header says, read here without the converter's code,
// and what the module must then hold of each sample.
struct expected_sample {
    std::uint32_t length = 0; // bytes the module holds
    std::uint32_t loop_start = 0, loop_end = 0;
    bool looped = false;
    std::uint8_t volume = 166;
    std::size_t from = 0; // MOD offset of its first byte in the module
    std::uint16_t repeat_words = 0, repeat_offset = 0;
};

struct mod_header {
    bool st15 = false;
    std::array<expected_sample, 32> smp{}; // samples 1 to 31
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
};

mod_header read_header(const bytes& f, bool st15) {
    mod_header h;
    h.st15 = st15;
    const int count = st15 ? 15 : 31;
    const std::size_t orders = st15 ? 472 : 952, patterns = st15 ? 600 : 1084;
    h.maxpat = *std::max_element(f.begin() + static_cast<long>(orders),
                                 f.begin() + static_cast<long>(orders + 128));
    h.sample_data = patterns + 1024 * (h.maxpat + std::size_t{1});
    std::size_t at = h.sample_data;
    for (int n = 1; n <= count; ++n) {
        const std::uint8_t* p = f.data() + 20 + 30 * static_cast<std::size_t>(n - 1);
        expected_sample& e = h.smp[static_cast<std::size_t>(n)];
        const std::uint32_t len = (static_cast<std::uint32_t>(p[22]) << 8 | p[23]) * 2u;
        const std::uint32_t rep = static_cast<std::uint32_t>(p[26]) << 8 | p[27];
        e.repeat_offset = static_cast<std::uint16_t>(rep);
        e.repeat_words = static_cast<std::uint16_t>(p[28] << 8 | p[29]);
        const std::uint32_t start = st15 ? rep : rep * 2, size = e.repeat_words * 2u;
        e.volume = static_cast<std::uint8_t>(166 + std::min<int>(p[25], 64));
        e.length = len;
        e.from = at;
        e.looped = e.repeat_words > 1 && len > 0 && start < len;
        e.loop_start = std::min(start, len);
        if (e.looped) {
            e.loop_end = std::min(start + size, len);
            if (st15) { // played from its loop start on
                e.length = len - start;
                e.from += start;
                e.loop_end -= start;
                e.loop_start = 0;
            }
        }
        at += len;
    }
    return h;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// Disagreements are collected, so that one bad song reports a few cells
// and a count instead of thousands of lines.
struct findings {
    std::vector<std::string> lines;
    std::size_t count = 0;
    void add(const std::string& s) {
        if (++count <= 12) lines.push_back(s);
    }
    std::string text() const {
        std::string t = std::to_string(count) + " disagreement(s):\n";
        for (const auto& l : lines) t += "  " + l + "\n";
        return t;
    }
};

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

int xmp_reads = 0; // files libxmp read, so a test can tell it took part

// libxmp's reading of each placed sample: length, loop and volume. (Its
// bytes are not compared: libxmp rewrites some near loop ends for its
// mixer; the bytes are checked against the MOD's own instead.)
void check_with_xmp(const bytes& file, const kstdump::module& k, const mod_header& h,
                    findings& bad) {
#ifdef KST_HAVE_XMP
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, const_cast<std::uint8_t*>(file.data()),
                                    static_cast<long>(file.size())) != 0) {
        xmp_free_context(ctx);
        return; // libxmp does not read every file libopenmpt does
    }
    ++xmp_reads;
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    for (int n = 1; n <= 31; ++n) {
        const kst::record& r = k.layout.sample(n);
        if (!kst::placed(r)) continue;
        const std::string who = "sample " + std::to_string(n);
        const std::uint32_t len = kst::length(r);
        if (n <= mi.mod->smp) {
            const xmp_sample& x = mi.mod->xxs[n - 1];
            const expected_sample& e = h.smp[static_cast<std::size_t>(n)];
            // libxmp leaves a Soundtracker sample's bytes before its loop
            // start out even where there is no loop; the module keeps them.
            const bool comparable = !(h.st15 && !e.looped && e.repeat_offset != 0);
            if (comparable && static_cast<std::uint32_t>(x.len) != len)
                bad.add(who + ": length " + std::to_string(len) + ", libxmp " +
                        std::to_string(x.len));
            const bool xloop = (x.flg & XMP_SAMPLE_LOOP) != 0 && x.lps < x.len;
            if (comparable && xloop != kst::looped(r))
                bad.add(who + ": loop " + (kst::looped(r) ? "on" : "off") + ", libxmp " +
                        (xloop ? "on" : "off"));
            if (comparable && xloop && kst::looped(r) &&
                (r.loop_start != static_cast<std::uint32_t>(x.lps) ||
                 r.loop_end != std::min(static_cast<std::uint32_t>(x.lpe), len)))
                bad.add(who + ": loop " + std::to_string(r.loop_start) + " to " +
                        std::to_string(r.loop_end) + ", libxmp " + std::to_string(x.lps) + " to " +
                        std::to_string(x.lpe));
            const xmp_instrument& xi = mi.mod->xxi[n - 1];
            if (xi.nsm > 0 && r.volume != 166 + std::min(xi.sub[0].vol, 64))
                bad.add(who + ": volume byte " + std::to_string(r.volume) + ", libxmp " +
                        std::to_string(xi.sub[0].vol));
        }
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
#else
    (void)file, (void)k, (void)h, (void)bad;
#endif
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

// The way back. kst2mod's MOD of each converted song is played against the
// original as a module holds it: the normaliser below applies what the
// conversion changes, from the rules alone, never from the converter's
// code, and libopenmpt must then render the two alike, sample for sample.

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
void put_be16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// The period of the note the module keeps for a cell's period: the nearest
// entry of the table, a tie going to the shorter period; 0 where that entry
// lies outside the module's notes 12 to 48.
unsigned held_period(unsigned period) {
    if (period == 0) return 0;
    std::size_t best = 0;
    auto dist = [&](std::size_t i) {
        return std::abs(static_cast<int>(kst::periods[i]) - static_cast<int>(period));
    };
    for (std::size_t i = 1; i < kst::periods.size(); ++i) // falling: a later entry is shorter
        if (dist(i) <= dist(best)) best = i;
    return best + 1 >= kst::first_note && best + 1 <= kst::last_note ? kst::periods[best] : 0;
}

// A 31-sample MOD made into what its module holds; which samples got no
// place comes from the module's records.
bytes as_module_holds(const bytes& f, const kst::layout_of& m) {
    constexpr std::size_t head = 1084;
    bytes out(f.begin(), f.begin() + head);
    const std::uint8_t* o = f.data() + 952;
    const unsigned songlen = f[950];
    const unsigned played = songlen == 0 || songlen > 128 ? 128 : songlen;
    const unsigned maxpat = *std::max_element(o, o + 128);
    const unsigned highest = *std::max_element(o, o + played);
    // The module ends the order list at the song's end; kst2mod names the
    // highest pattern behind it where no played entry does.
    out[950] = static_cast<std::uint8_t>(played);
    out[951] = 127;
    std::fill(out.begin() + 952, out.begin() + 1080, 0);
    std::copy_n(o, played, out.begin() + 952);
    if (highest < maxpat) out[952 + played] = static_cast<std::uint8_t>(maxpat);
    std::copy_n("M.K.", 4, out.begin() + 1080);

    for (unsigned p = 0; p <= maxpat; ++p)
        for (unsigned r = 0; r < 64; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                const std::uint8_t* cl = f.data() + head + 1024 * p + 16 * r + 4 * c;
                const unsigned period = held_period((cl[0] & 0x0Fu) << 8 | cl[1]);
                const unsigned smp = ((cl[0] & 0xF0u) | cl[2] >> 4) & 0x1F;
                unsigned fx = cl[2] & 0x0Fu, param = cl[3];
                const bool opening = p == o[0] && r == 0;
                if (!opening && (fx == 0xB || (fx == 3 && param == 0))) fx = param = 0;
                out.push_back(static_cast<std::uint8_t>((smp & 0xF0) | period >> 8));
                out.push_back(static_cast<std::uint8_t>(period));
                out.push_back(static_cast<std::uint8_t>((smp & 0x0F) << 4 | fx));
                out.push_back(static_cast<std::uint8_t>(param));
            }

    std::size_t from = out.size();
    for (int n = 1; n <= 31; ++n) {
        std::uint8_t* h = out.data() + 20 + 30 * (n - 1);
        const std::size_t had = be16(h + 22) * std::size_t{2};
        const std::size_t len = kst::placed(m.sample(n)) ? had : 0;
        put_be16(h + 22, static_cast<unsigned>(len / 2));
        h[24] = 0;
        h[25] = std::min<std::uint8_t>(h[25], 64);
        const std::size_t start = be16(h + 26) * std::size_t{2},
                          size = be16(h + 28) * std::size_t{2};
        if (size <= 2 || len == 0 || start >= len) {
            // The module keeps no repeat offset past the sample's end, and
            // libopenmpt plays a sample without a loop otherwise when its
            // repeat offset lies past the end.
            put_be16(h + 26, static_cast<unsigned>(std::min(start, len) / 2));
            put_be16(h + 28, 1);
        } else {
            put_be16(h + 28, static_cast<unsigned>((std::min(start + size, len) - start) / 2));
        }
        // What a trimmed rip lacks is zeros in the module.
        for (std::size_t i = 0; i < len; ++i) out.push_back(from + i < f.size() ? f[from + i] : 0);
        from += had;
    }
    return out;
}

// The first byte where two MODs part, names and title aside, for the
// message of a render that differs.
std::string first_difference(const bytes& a, const bytes& b) {
    auto text = [](std::size_t i) { return i < 20 || (i < 950 && (i - 20) % 30 < 22); };
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && !text(i))
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
                   std::to_string(b[i]);
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return "none outside the names";
}

struct render_result {
    std::size_t frames = 0;    // of the first
    std::size_t differing = 0; // frames where the two part, or the longer runs alone
    std::size_t first = 0;     // the first of those
};

// Both songs at 48 kHz, stereo float, with libopenmpt's settings as they
// stand by default, read in step.
render_result render_both(const bytes& a, const bytes& b) {
    std::ostringstream log;
    openmpt::module ma(a, log), mb(b, log);
    constexpr std::size_t chunk = 4096, most = 48000u * 60u * 30u;
    std::vector<float> al(chunk), ar(chunk), bl(chunk), br(chunk);
    render_result res;
    for (std::size_t at = 0; at < most; at += chunk) {
        const std::size_t na = ma.read(48000, chunk, al.data(), ar.data());
        const std::size_t nb = mb.read(48000, chunk, bl.data(), br.data());
        for (std::size_t i = 0; i < std::max(na, nb); ++i)
            if (i >= na || i >= nb || al[i] != bl[i] || ar[i] != br[i])
                if (res.differing++ == 0) res.first = at + i;
        res.frames += na;
        if (na == 0 && nb == 0) break;
    }
    return res;
}

// What one song's way back gave.
struct way_back {
    bool converted = false;
    bool alike = false;
    bool again = false; // kstconv of kst2mod's MOD gave the module byte for byte
};

// One 31-sample song through kstconv, kst2mod's core and kstconv again.
way_back check_way_back(const std::string& name, const bytes& file) {
    way_back w;
    temp_dir dir;
    write_file(dir / "song.mod", file);
    if (run(kstconv, {"song.mod"}, dir.path()).status != 0) return w;
    const bytes module = read_file(dir / "song.KST");
    w.converted = true;

    const auto x = testing_support::export_mod(module);
    EXPECT_TRUE(x.walked) << "offset " << x.why.offset;
    EXPECT_TRUE(x.written) << "offset " << x.why.offset;
    const kst::layout_of& m = x.layout;
    const bytes back = x.mod;
    bool unplaced = false;
    for (const auto& r : m.records) unplaced |= !kst::placed(r);

    const bytes want = as_module_holds(file, m);
    const render_result r = render_both(back, want);
    w.alike = r.differing == 0;
    EXPECT_EQ(r.differing, 0u) << r.differing << " frames differ, the first at frame " << r.first
                               << "; the MODs first differ at " << first_difference(back, want);
    EXPECT_GT(r.frames, 0u);

    // A sample without a place comes back empty, and then gets a place.
    std::string twice = "samples without a place";
    if (!unplaced) {
        write_file(dir / "back.mod", back);
        const auto k = run(kstconv, {"back.mod"}, dir.path());
        EXPECT_EQ(k.status, 0) << k.err;
        EXPECT_EQ(k.err, "");
        const bytes module2 = read_file(dir / "back.KST");
        w.again = module2 == module;
        EXPECT_TRUE(w.again) << "kstconv of kst2mod's MOD: a module of " << module2.size()
                             << " bytes, not the " << module.size() << " of the first";
        twice = w.again ? "module again" : "another module";
    }
    std::printf("%-36s %4zu s rendered, %s, %d warning(s); %s\n", name.c_str(), r.frames / 48000,
                w.alike ? "alike" : "DIFFERENT", static_cast<int>(x.losses.size()), twice.c_str());
    return w;
}

TEST(Corpus, Kst2modGivesEachSongBackAsItsModuleHoldsIt) {
    const auto files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no MOD files in " << corpus_dir()
                     << "; run tests/corpus/fetch.sh there (or set KST_CORPUS)";
    int converted = 0, alike = 0, again = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const bytes file = read_file(corpus_dir() / f);
        std::ostringstream log;
        std::unique_ptr<openmpt::module> lib;
        try {
            lib = std::make_unique<openmpt::module>(file, log);
        } catch (const openmpt::exception&) {
            continue;
        }
        // 15-sample songs are left out: their modules hold looped samples
        // from the loop start on, which the rules above do not make.
        if (lib->get_metadata("type") != "mod" || lib->get_num_channels() != 4) continue;
        const way_back w = check_way_back(f, file);
        converted += w.converted;
        alike += w.alike;
        again += w.again;
    }
    std::printf("%d songs back from their modules: %d render alike, %d convert back to their "
                "module byte for byte\n",
                converted, alike, again);
    EXPECT_GT(converted, 0);
}

// What the real songs never have, built here: periods off the table, loops
// the module clamps, volumes above 64, sample numbers with their top bits
// set, entries past the song's end, other tags and restart bytes, and more
// sample bytes than the card holds.
TEST(Corpus, Kst2modGivesBuiltSongsBackAsTheirModulesHoldThem) {
    // A note a row in channel 0 from row 0 on, the samples taking turns.
    auto tune = [](mod_builder& b, int pattern, std::initializer_list<std::uint16_t> periods,
                   std::initializer_list<std::uint8_t> smps) {
        int r = 0;
        for (const std::uint16_t p : periods) {
            const std::uint8_t n = *(smps.begin() + r % static_cast<int>(smps.size()));
            b.cell(pattern, r++, 0, p, n, 0, 0);
        }
    };
    std::vector<std::pair<std::string, bytes>> songs;

    mod_builder edges;
    edges.tag("M!K!").poke(951, 0x10).orders({1, 0, 2}).order(10, 4);
    edges.sample(1, "past the end", 2000, 80, 500, 1000)
        .sample(2, "starts past it", 1000, 64, 600, 50)
        .sample(3, "offset, no loop", 1000, 40, 100, 1)
        .sample(4, "four bytes", 3000, 64, 10, 2)
        .sample(17, "high bit", 1200, 64, 0, 600)
        .poke(20 + 24, 5)
        .poke(20 + 30 + 24, 0x0F);
    // Near the table, a tie (416 between 428 and 404), outside the notes
    // held (1016 and 101 are entries 10 and 50), the extremes.
    tune(edges, 0, {215, 1000, 416, 100, 4095, 907, 114, 1, 428, 339}, {1, 2, 3, 4, 17});
    tune(edges, 1, {856, 808, 762, 720, 678}, {3, 4, 1});
    tune(edges, 2, {214, 202, 190, 180}, {17, 1});
    edges
        .cell(1, 0, 1, {0x10, 0, 0x3B, 0x01}) // opening row: B, 300, C above 64 stay
        .cell(1, 0, 2, {0x01, 0xAC, 0x13, 0x00})
        .cell(1, 0, 3, {0x21, 0xAC, 0x1C, 0x90})
        .cell(0, 9, 1, 428, 2, 0x3, 0) // off it: B and 300 go, C above 64 is 64
        .cell(0, 10, 1, 0, 0, 0xC, 0xA0)
        .cell(0, 11, 2, 339, 1, 0x5, 0x21)
        .cell(0, 12, 2, 0, 0, 0x6, 0x12)
        .cell(0, 13, 1, {0, 0, 0x0B, 0x02})
        .cell(2, 3, 3, 0, 0, 0xD, 0)
        .cell(4, 0, 0, 254, 1, 0xF, 3);
    auto cut = edges.bytes();
    cut.resize(cut.size() - 700); // a trimmed rip: sample 17 ends early
    songs.push_back({"built-edges.mod", cut});

    // Song lengths that mean all 128 entries, fast, as 128 entries of
    // pattern 0 would take minutes.
    for (const std::uint8_t len : {std::uint8_t{0}, std::uint8_t{130}}) {
        mod_builder b;
        b.orders({0, 1, 1}).songlen(len).sample(1, "a", 800, 64, 0, 400);
        b.cell(0, 0, 1, 0, 0, 0xF, 1).cell(1, 0, 1, 0, 0, 0xF, 1);
        tune(b, 0, {428, 320, 285}, {1});
        songs.push_back({"built-songlen-" + std::to_string(len) + ".mod", b.bytes()});
    }

    // Ten samples of 131070 bytes: the card's 1 MiB places seven.
    mod_builder full;
    full.orders({0});
    for (int n = 1; n <= 10; ++n) full.sample(n, "big " + std::to_string(n), 131070, 64, 0, 20000);
    tune(full, 0, {428, 404, 381, 360, 339, 320, 302, 285, 269, 254},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    songs.push_back({"built-full-card.mod", full.bytes()});

    for (const auto& [name, song] : songs) {
        SCOPED_TRACE(name);
        const way_back w = check_way_back(name, song);
        EXPECT_TRUE(w.converted);
    }
}

// The WAVE files of the same packages through PCMPREP, each checked against
// sox's 16-bit mono reading of it: a plain file byte for byte by the pair
// rule, any other within 1 per sample of what sox decodes.
TEST(Corpus, EachWaveHoldsWhatSoxReads) {
    const auto files = corpus_files(".wav");
    if (files.empty())
        GTEST_SKIP() << "no WAVE files in " << corpus_dir()
                     << "; run tests/corpus/fetch.sh there (or set KST_CORPUS)";
    if (!on_path("sox")) GTEST_SKIP() << "sox is not installed";
    int plain = 0, decoded = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        temp_dir dir;
        const auto wav = read_file(corpus_dir() / f);
        write_file(dir / "s.wav", wav);
        const auto r = run(pcmprep, {"s.wav"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto gus = read_file(dir / "s.GUS");
        if (r.err.empty()) {
            ++plain;
            EXPECT_TRUE(wavetest::same_bytes(gus, wavetest::expected(wav)));
            continue;
        }
        ++decoded;
        EXPECT_EQ(r.err.rfind("PCMPREP: s.wav: converted ", 0), 0u) << r.err;
        const std::string cmd =
            "cd '" + dir.path().string() +
            "' && sox -D s.wav -b 16 -e signed-integer -c 1 ref.wav 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_TRUE(
            wavetest::holds_within_one(gus, wavetest::data_samples(read_file(dir / "ref.wav"))));
    }
    std::printf("%zu WAVE files: %d plain, byte for byte; %d decoded, as sox reads them\n",
                files.size(), plain, decoded);
}

} // namespace
