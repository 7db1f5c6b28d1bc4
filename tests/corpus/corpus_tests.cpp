// Real songs that nobody here wrote, fetched from Debian's game packages by
// fetch.sh, run through the built kstconv and compared with libopenmpt's
// reading of the same file. A 4-channel ProTracker MOD must convert and agree
// cell by cell; anything else must be refused without leaving a file.
#include "kstread.h"
#include "run.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);

fs::path corpus_dir() {
    return program("KST_CORPUS", CORPUS_DIR);
}

std::vector<std::string> corpus_files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && ext == ".mod") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the MOD's own header says, read here without the converter's code.
struct mod_header {
    std::array<std::uint32_t, 32> length{}; // bytes, samples 1 to 31
    std::uint32_t total = 0;
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
};

mod_header read_header(const bytes& f) {
    mod_header h;
    for (int n = 1; n <= 31; ++n) {
        std::size_t at = 20 + 30 * static_cast<std::size_t>(n - 1) + 22;
        h.length[n] = (static_cast<std::uint32_t>(f[at]) << 8 | f[at + 1]) * 2u;
        h.total += h.length[n];
    }
    h.maxpat = *std::max_element(f.begin() + 952, f.begin() + 1080);
    h.sample_data = 1084 + 1024 * (h.maxpat + std::size_t{1});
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

// One file: converts and agrees with libopenmpt when libopenmpt reads a
// 4-channel MOD, else is refused. Says which of the two it expected, and
// how libopenmpt read the file.
void check_file(const std::string& name, bool& four, std::string& what) {
    const bytes file = read_file(corpus_dir() / name);
    std::ostringstream log;
    std::unique_ptr<openmpt::module> lib;
    try {
        lib = std::make_unique<openmpt::module>(std::vector<char>(file.begin(), file.end()), log);
    } catch (const openmpt::exception&) {
    }
    four = lib && lib->get_metadata("type") == "mod" && lib->get_num_channels() == 4;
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
        FAIL() << "module is malformed at offset " << e.offset << ": " << e.what();
    }

    const mod_header h = read_header(file);
    EXPECT_EQ(k.maxpat, h.maxpat);
    ASSERT_GE(lib->get_num_patterns(), static_cast<std::int32_t>(k.maxpat + 1));

    // Each cell: libopenmpt's note and instrument beside the module's event.
    struct pair {
        unsigned c, p, row;
        int note, inst;
        kst::event e;
    };
    std::vector<pair> cells;
    for (unsigned c = 0; c < 4; ++c) {
        for (unsigned p = 0; p <= k.maxpat; ++p) {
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
        if (x.note == 0 && x.e.note != 0)
            bad.add(at + ": note " + std::to_string(x.e.note) + " where libopenmpt has none");
        else if (x.note != 0 && x.e.note == 0)
            bad.add(at + ": no note where libopenmpt has " + std::to_string(x.note));
        else if (x.note != 0 && x.note - x.e.note != offset)
            bad.add(at + ": note " + std::to_string(x.e.note) + ", libopenmpt " +
                    std::to_string(x.note) + ", against an offset of " + std::to_string(offset));
    }
    EXPECT_EQ(bad.count, 0u) << bad.text();

    // Samples: libopenmpt gives count and names; lengths it does not expose,
    // so they are checked against the MOD's own headers and its bytes.
    EXPECT_EQ(k.sample_count, static_cast<unsigned>(lib->get_num_samples()));
    const auto names = lib->get_sample_names();
    ASSERT_EQ(names.size(), 31u);
    for (std::size_t n = 0; n < 31; ++n) {
        const kstdump::instrument& rec = k.record(static_cast<int>(n + 1));
        if (ascii(names[n])) {
            EXPECT_EQ(trimmed(std::string(rec.name.begin(), rec.name.end())), trimmed(names[n]))
                << "sample " << n + 1;
        }
        if (rec.start != 0 || rec.end != 0) {
            EXPECT_EQ(rec.end - rec.start, h.length[n + 1]) << "sample " << n + 1;
        }
    }
    ASSERT_EQ(m.size(), k.sample_data_offset + h.total);
    // Sample bytes unchanged; only what the file lacks is zero.
    for (std::size_t i = 0; i < h.total; ++i) {
        std::size_t from = h.sample_data + i;
        std::uint8_t want = from < file.size() ? file[from] : 0;
        ASSERT_EQ(m[k.sample_data_offset + i], want) << "sample data byte " << i;
    }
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
        check_file(f, four, what);
        const bool ok = result->total_part_count() == parts;
        (ok ? four ? converted : refused : failed)++;
        std::printf("%-36s %-40s %s\n", f.c_str(), what.c_str(),
                    !ok    ? "FAILED"
                    : four ? "converted, agrees"
                           : "refused");
    }
    std::printf("%zu files: %d converted and agree with libopenmpt, %d refused, %d failed\n",
                files.size(), converted, refused, failed);
    // Both sides must stay in the corpus, or half of this test checks nothing.
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
