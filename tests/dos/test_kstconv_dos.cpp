// KSTCONV.EXE in DOSBox against the host's kstconv: for each case the same
// files in two folders, one run of each, then the same status, the original
// stdout texts, the same stderr, and the same files left, byte for byte.
// The real songs of the corpus go through both as well, where fetched.
#include "dosbox.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string host_kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string usage = "usage: KSTCONV FILE.MOD [FOLDER]\n";
const std::string converting = "converting... please wait !\n";

struct kst_case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, bytes>> files; // '/'-separated names
    int status;
    std::string out; // as the host writes it; "@" stands for the banner line
    std::vector<std::string> host_args = {}; // where DOS spells the name its own way
    bool dos_only = false;                   // the usage and the output folder are DOS's own
    std::string dos_err = "";                // stderr of a DOS-only case
};

// A song that reaches most of the converter: effects, the opening mark,
// loops, an order past the song's end.
bytes full_song() {
    mod_builder b;
    b.title("dos song").orders({1, 0, 2}).order(90, 3);
    b.sample(1, "lead", 6000, 64, 100, 500).sample(2, "bass", 3000, 40).sample(31, "last", 2);
    for (int fx = 0; fx < 16; ++fx) {
        b.cell(1, 0, fx % 4, {0x13, 0x58, static_cast<std::uint8_t>(0x20 | fx), 0xFC});
        b.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
        b.cell(3, fx * 3, fx % 4, {0x03, 0x59, static_cast<std::uint8_t>(0x10 | fx), 0x30});
    }
    return b.bytes();
}

// Samples past the card's memory, one that a closed bank had room for.
bytes crowded_song() {
    mod_builder b;
    for (int n = 1; n <= 8; ++n) b.sample(n, "big" + std::to_string(n), 131070);
    b.sample(9, "mid", 100000).sample(10, "tiny", 2, 90);
    return b.bytes();
}

bytes st_song() {
    return st_builder()
        .title("st dos")
        .sample(1, "piano", 2000, 64, 300, 200)
        .sample(2, "bass", 1000, 40)
        .orders({0, 1})
        .cell(1, 0, 0, {0x13, 0x58, 0x0C, 0x30})
        .bytes();
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

TEST(KstconvDos, AgreesWithTheHostBuild) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    bytes tagged = mod_builder().tag("WXYZ").sample(1, "a", 4000).sample(17, "zz", 0).bytes();
    tagged.resize(tagged.size() - 1000);
    bytes riff = cut(full_song(), 3000);
    std::copy_n("RIFF", 4, riff.begin());
    std::vector<kst_case> cases = {
        {"no argument", {}, {}, 2, "", {}, true, "kstconv: no MOD named\n" + usage},
        {"an output folder that is a file",
         {"A.MOD", "B.MOD"},
         {{"A.MOD", full_song()}, {"B.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: B.MOD: Not a directory\n"},
        {"an output folder given twice",
         {"A.MOD", "B", "C"},
         {{"A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: C: one name too many for the usage line\n" + usage},
        {"an option DOS does not have",
         {"/Q", "A.MOD"},
         {{"A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: unknown option /Q\n" + usage},
        {"an option of the host program's alone",
         {"--retune", "A.MOD"},
         {{"A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: unknown option --retune\n" + usage},
        {"a wildcard in the folder part",
         {"MU*\\*.MOD"},
         {{"MUS/A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: MU*\\*.MOD: wildcards stand in the file name only\n"},
        {"an output folder that is not there",
         {"A.MOD", "NOPE\\"},
         {{"A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: NOPE\\: No such file or directory\n"},

        {"--version", {"--version"}, {}, 0, "@"},
        {"missing file", {"GONE.MOD"}, {}, 1, "File not found !\n"},
        {"a whole song", {"SONG.MOD"}, {{"SONG.MOD", full_song()}}, 0, converting},
        {"warnings: unknown tag, cut short", {"CUT.MOD"}, {{"CUT.MOD", tagged}}, 0, converting},
        {"warnings: no place", {"FULL.MOD"}, {{"FULL.MOD", crowded_song()}}, 0, converting},
        {"a Soundtracker song", {"ST.MOD"}, {{"ST.MOD", st_song()}}, 0, converting},
        {"an older module replaced",
         {"R.MOD"},
         {{"R.MOD", full_song()}, {"R.KST", bytes(5000, 0xAA)}},
         0,
         converting},
        {"refused: too short", {"S.MOD"}, {{"S.MOD", bytes(100, 1)}}, 1, ""},
        {"refused: 8 channels", {"C8.MOD"}, {{"C8.MOD", mod_builder().tag("8CHN").bytes()}}, 1, ""},
        {"refused: pattern 64, after a warning",
         {"P.MOD"},
         {{"P.MOD", mod_builder().tag("WXYZ").sample(17, "zz", 0).order(3, 64).bytes()}},
         1,
         ""},
        {"refused: cut in its patterns",
         {"PC.MOD"},
         {{"PC.MOD", cut(mod_builder().order(0, 2).bytes(), 3000)}},
         1,
         ""},
        {"refused by format", {"X.MOD"}, {{"X.MOD", riff}}, 1, ""},
        {"output name is the input", {"X.KST"}, {{"X.KST", full_song()}}, 1, ""},
        {"a folder as input", {"D.MOD"}, {{"D.MOD/KEEP.TXT", bytes(3, 1)}}, 1, ""},
        // The reason starts a line of its own, not behind the open text.
        {"output name taken by a folder",
         {"T.MOD"},
         {{"T.MOD", full_song()}, {"T.KST/KEEP.TXT", bytes(3, 1)}},
         1,
         converting},
        {"a pattern that matches nothing",
         {"*.MOD"},
         {{"A.XM", bytes(3, 1)}},
         1,
         "File not found !\n"},
        // Each match in turn, each output a line; the host is given the names.
        {"a pattern that matches two",
         {"T?.MOD"},
         {{"T1.MOD", full_song()}, {"T2.MOD", st_song()}, {"TXY.MOD", bytes(3, 1)}},
         0,
         converting + converting + "kstconv: 2 files: 2 converted (1 with warnings)\n",
         {"T1.MOD", "T2.MOD"}},
        {"in a folder",
         {"MUS.1\\T.MOD"},
         {{"MUS.1/T.MOD", full_song()}},
         0,
         converting,
         {"MUS.1/T.MOD"}},
    };
    // The real songs, under DOS names of their own.
    if (const char* dir = std::getenv("KST_CORPUS"); dir != nullptr || fs::exists(CORPUS_DIR)) {
        std::vector<fs::path> songs;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir ? dir : CORPUS_DIR, ec))
            if (std::string x = e.path().extension().string();
                e.is_regular_file() && (x == ".mod" || x == ".MOD")) // the WAVE files stay out
                songs.push_back(e.path());
        std::sort(songs.begin(), songs.end());
        int i = 0;
        for (const auto& p : songs) {
            const std::string n = "REAL" + std::to_string(i++) + ".MOD";
            cases.push_back({p.filename().string(), {n}, {{n, read_file(p)}}, -1, ""});
        }
    }

    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dos_dirs;
    for (const auto& c : cases) {
        dos_dirs.push_back(dos.add("KSTCONV.EXE", c.args));
        for (const auto& [name, data] : c.files) {
            fs::create_directories((dos_dirs.back() / name).parent_path());
            write_file(dos_dirs.back() / name, data);
        }
    }
    const auto results = dos.run();

    const std::string banner = [] {
        temp_dir d;
        return run(host_kstconv, {"--version"}, d.path()).out;
    }();
    int real = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const kst_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const dostest::dos_result& d = results[i];
        std::string out = c.out;
        if (!out.empty() && out[0] == '@') out = banner + out.substr(1);
        if (c.dos_only) {
            EXPECT_EQ(d.status, c.status) << d.err;
            EXPECT_EQ(d.out, dostest::crlf(out));
            EXPECT_EQ(d.err, dostest::crlf(c.dos_err));
            continue;
        }
        temp_dir host_dir;
        for (const auto& [name, data] : c.files) {
            fs::create_directories((host_dir / name).parent_path());
            write_file(host_dir / name, data);
        }
        const run_result host =
            run(host_kstconv, c.host_args.empty() ? c.args : c.host_args, host_dir.path());
        if (c.status >= 0) {
            EXPECT_EQ(host.status, c.status) << host.err;
            EXPECT_EQ(host.out, out);
        } else {
            ++real;
        }
        EXPECT_EQ(d.out, dostest::crlf(host.out));
        EXPECT_EQ(d.status, host.status) << d.err;
        // Each program names a file as it was given it: "MUS.1\\T.MOD" to DOS
        // is "MUS.1/T.MOD" to the host.
        std::string host_err = host.err;
        if (c.host_args.size() == c.args.size())
            for (std::size_t k = 0; k < c.args.size(); ++k)
                host_err = replace_all(host_err, "kstconv: " + c.host_args[k] + ": ",
                                       "kstconv: " + c.args[k] + ": ");
        EXPECT_EQ(d.err, dostest::crlf(host_err));
        dostest::expect_same_files(dos_dirs[i], host_dir.path());
    }
    std::printf("%zu runs in DOSBox, %d of them real songs\n", cases.size(), real);
}

// The help as DOS users ask for it, with files of one-letter names there
// that a pattern "?" would match: each spelling shows the same help and
// converts nothing.
TEST(KstconvDos, HelpAnswersEveryWayDosUsersAskForIt) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> asks = {"/?",     "-?",     "-h", "-H",
                                           "--help", "--HELP", "/h", "/HELP"};
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dirs;
    for (const auto& a : asks) {
        dirs.push_back(dos.add("KSTCONV.EXE", {a}));
        write_file(dirs.back() / "Q", full_song());
        write_file(dirs.back() / "SONG.MOD", full_song());
    }
    const auto results = dos.run();
    const std::string banner = [] {
        temp_dir d;
        return run(host_kstconv, {"--version"}, d.path()).out;
    }();
    for (std::size_t i = 0; i < asks.size(); ++i) {
        SCOPED_TRACE(asks[i]);
        EXPECT_EQ(results[i].status, 0);
        EXPECT_EQ(results[i].out, results[0].out);
        EXPECT_EQ(results[i].out.rfind(dostest::crlf(banner + usage), 0), 0u) << results[i].out;
        EXPECT_GT(results[i].out.size(), dostest::crlf(banner + usage).size());
        EXPECT_EQ(results[i].err, "");
        EXPECT_EQ(fs::exists(dirs[i] / "Q.KST") || fs::exists(dirs[i] / "SONG.KST"), false);
    }
}

} // namespace
