// KSTCONV.EXE in DOSBox against the host's kstconv: for each case the same
// files in two folders, one run of each, then the same status, the original
// stdout texts, the same stderr, and the same files left, byte for byte.
// The real songs of the corpus go through both as well, where fetched.
#include "dosbox.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string host_kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string usage = "usage: KSTCONV [/RETUNE] FILE.MOD [FOLDER]\n";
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
         {"--no-clobber", "A.MOD"},
         {{"A.MOD", full_song()}},
         2,
         "",
         {},
         true,
         "kstconv: unknown option --no-clobber\n" + usage},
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

bytes sine(std::size_t n, double period) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(
            std::lround(100 * std::sin(2 * 3.14159265358979 * i / period))));
    return b;
}

mod_builder& tune(mod_builder& b, int n, int finetune) {
    return b.poke(mod::sample_header_offset(n) + mod::hdr::finetune,
                  static_cast<std::uint8_t>(finetune & 15));
}

// A 31-sample MOD with a sample of a finetune: the songs /RETUNE changes.
bool finetuned(const bytes& f) {
    if (f.size() < mod::header_size) return false;
    const std::string tag(f.begin() + 1080, f.begin() + 1084);
    if (tag != "M.K." && tag != "M!K!" && tag != "FLT4" && tag != "4CHN") return false;
    for (int n = 1; n <= 31; ++n) {
        const std::uint8_t* h = f.data() + mod::sample_header_offset(n);
        if ((h[mod::hdr::finetune] & 15) != 0 &&
            (h[mod::hdr::length] | h[mod::hdr::length + 1]) != 0)
            return true;
    }
    return false;
}

// /RETUNE computes every retuned byte in integers on the 386 as the host
// does on its own processor: each of the corpus's finetuned songs and songs
// that reach each of the retune's ways, the same status, texts and bytes.
TEST(KstconvDos, RetunesTheBytesTheHostDoes) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    std::vector<std::pair<std::string, bytes>> songs;
    {
        // Every finetune, unlooped and looped (from byte 1000 to the end).
        mod_builder b;
        b.orders({0});
        for (int f = -8; f <= 7; ++f) {
            const int n = f + 9;
            b.sample(n, "sine", 3000).sample_data(n, sine(3000, 37.3));
            tune(b, n, f);
            if (n + 16 > 31) continue;
            b.sample(n + 16, "looped", 4000, 64, 500, 1500).sample_data(n + 16, sine(4000, 5.3));
            tune(b, n + 16, f);
        }
        songs.push_back({"EVERY.MOD", b.bytes()});
    }
    {
        // Loops whose taps wrap: after silence, from byte 0, one of 34
        // bytes that 36 hold within 3 cents at -8, so that the taps go
        // round it twice, and one too short to retune.
        mod_builder b;
        b.orders({0})
            .sample(1, "after silence", 4000, 64, 1000, 1000)
            .sample_data(1, sine(4000, 3.1))
            .sample(2, "from 0", 2000, 64, 0, 1000)
            .sample_data(2, sine(2000, 9.7))
            .sample(3, "short", 400, 64, 84, 17)
            .sample_data(3, sine(400, 17))
            .sample(4, "too short", 400, 64, 50, 10);
        tune(b, 1, -2);
        tune(b, 2, -1);
        tune(b, 3, -8);
        tune(b, 4, 1);
        songs.push_back({"LOOPS.MOD", b.bytes()});
    }
    {
        // E5x rewritten, one asking for -9, and a sample past what a MOD
        // holds.
        mod_builder b;
        b.orders({0, 1}).sample(1, "up", 4000).sample(2, "down", 4000).sample(3, "long", 131070);
        tune(b, 1, 4);
        tune(b, 2, -2);
        tune(b, 3, -8);
        b.cell(0, 0, 0, 428, 1, 0xE, 0x57).cell(0, 1, 0, 0, 0, 0xE, 0x5C);
        b.cell(1, 0, 1, 428, 2, 0xE, 0x57).cell(1, 1, 1, 0, 0, 0xE, 0x52);
        songs.push_back({"E5.MOD", b.bytes()});
    }
    {
        // More E5x than the list holds: the samples they play keep their
        // bytes.
        mod_builder b;
        b.orders({0, 1, 2, 3, 4}).sample(1, "up", 2000).sample(2, "down", 2000);
        tune(b, 1, 4);
        tune(b, 2, -2);
        for (int i = 0; i < 260; ++i) b.cell(i / 64, i % 64, 0, 428, i < 258 ? 2 : 1, 0xE, 0x50);
        songs.push_back({"MANY.MOD", b.bytes()});
    }
    {
        // A retuned sample that the file ends inside of.
        mod_builder b;
        b.orders({0}).sample(1, "cut", 6000).sample_data(1, sine(6000, 20));
        tune(b, 1, -5);
        songs.push_back({"CUT.MOD", cut(b.bytes(), mod::header_size + 1024 + 3000)});
    }
    {
        // Sample 1 grown would cost sample 12 its place.
        mod_builder b;
        b.orders({0});
        for (int n = 1; n <= 12; ++n)
            b.sample(n, std::string(1, static_cast<char>('a' + n)), 87000);
        tune(b, 1, -4);
        songs.push_back({"PLACE.MOD", b.bytes()});
    }
    int real = 0;
    if (const char* dir = std::getenv("KST_CORPUS"); dir != nullptr || fs::exists(CORPUS_DIR)) {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir ? dir : CORPUS_DIR, ec))
            if (e.is_regular_file() && finetuned(read_file(e.path()))) found.push_back(e.path());
        std::sort(found.begin(), found.end());
        for (const auto& p : found)
            songs.push_back({"TUNED" + std::to_string(real++) + ".MOD", read_file(p)});
    }

    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dos_dirs;
    for (const auto& [name, data] : songs) {
        dos_dirs.push_back(dos.add("KSTCONV.EXE", {"/RETUNE", name}));
        write_file(dos_dirs.back() / name, data);
    }
    const auto results = dos.run();
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const auto& [name, data] = songs[i];
        SCOPED_TRACE(name);
        temp_dir host_dir;
        write_file(host_dir / name, data);
        const run_result host = run(host_kstconv, {"--retune", name}, host_dir.path());
        const dostest::dos_result& d = results[i];
        EXPECT_EQ(d.status, host.status) << d.err;
        EXPECT_EQ(d.out, dostest::crlf(host.out));
        EXPECT_EQ(d.err, dostest::crlf(host.err));
        dostest::expect_same_files(dos_dirs[i], host_dir.path());
    }
    std::printf("%zu songs retuned in DOSBox, %d of them the corpus's\n", songs.size(), real);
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
