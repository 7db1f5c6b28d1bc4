// KST2MOD.EXE in DOSBox against the host's kst2mod, on modules the host's
// kstconv made: for each case the same files in two folders, one run of
// each, then the same status, stdout and stderr, and the same files left,
// byte for byte. DOS has no -f, so its refusal of an existing MOD says no
// more than that the file is left as it is.
#include "dosbox.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string host_kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
const std::string host_kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string usage = "usage: KST2MOD FILE.KST [FOLDER]\n";
// The host's, which DOS does without.
const std::string no_f = " (-o FILE or -d DIR writes it elsewhere; -f replaces it)";

// "s3": built with +=, which GCC 12's -Wrestrict does not misread.
std::string numbered(const char* prefix, int n, const char* suffix = "") {
    std::string s = prefix;
    s += std::to_string(n);
    s += suffix;
    return s;
}

// The module the host's kstconv makes of a MOD.
bytes module_of(const bytes& mod) {
    temp_dir d;
    write_file(d / "IN.MOD", mod);
    const run_result r = run(host_kstconv, {"IN.MOD"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(d / "IN.KST");
}

// Effects, loops, the opening mark, several patterns.
bytes song() {
    mod_builder b;
    b.title("dos song").orders({1, 0, 2});
    b.sample(1, "lead", 6000, 64, 100, 500).sample(2, "bass", 3000, 40).sample(31, "last", 2);
    for (int fx = 0; fx < 16; ++fx) {
        b.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
        b.cell(2, fx * 3, fx % 4, {0x03, 0x59, static_cast<std::uint8_t>(0x10 | fx), 0x30});
    }
    return module_of(b.bytes());
}

// Samples the card had no room for: the module holds none of their bytes.
bytes crowded() {
    mod_builder b;
    for (int n = 1; n <= 8; ++n) b.sample(n, numbered("big", n), 131070);
    b.sample(9, "mid", 100000).sample(10, "tiny", 2, 90);
    return module_of(b.bytes());
}

// A module whose title, first name, volume, loop and first event a MOD
// cannot hold.
bytes overfull() {
    bytes k = song();
    constexpr std::size_t title = 15, record = 49, first_event = 2291;
    std::fill_n(k.begin() + title, 32, 'T');
    std::fill_n(k.begin() + record, 32, 'n');
    k[record + 60] = 250; // the volume byte, above 166 + 64
    k[record + 44] |= 1;  // the loop starts at an odd byte
    k[record + 61] = 8;   // and is on
    // A plain event (channel 0, pattern 0, row 0): a note past the periods,
    // and two effects.
    EXPECT_NE(k[first_event], 0xFC);
    k[first_event] = 70;
    k[first_event + 2] = 0x31;
    return k;
}

// 64 patterns whose every cell differs from the one above it: the walk and
// the export take many timer ticks.
bytes dense() {
    mod_builder b;
    b.sample(1, "a", 2000);
    for (int p = 0; p < 64; ++p) {
        b.order(p, static_cast<std::uint8_t>(p));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) b.cell(p, r, c, 428, 1, 0x0C, static_cast<std::uint8_t>(r));
    }
    b.songlen(64);
    return module_of(b.bytes());
}

bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

bytes poked(bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

struct mod_case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, bytes>> files; // '/'-separated names
    int status;
    std::string says; // a part of stderr the case is about
    std::vector<std::string> host_args = {};
};

TEST(Kst2modDos, AgreesWithTheHostBuild) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const bytes tune = module_of(read_file(EXAMPLES_DIR "/tune.mod"));
    const bytes mine(3000, 0xAA); // a MOD of the user's own
    const bytes bad(100, 1);
    constexpr std::size_t orders = 2033;
    const std::vector<mod_case> cases = {
        {"--version", {"--version"}, {}, 0, ""},
        {"the example tune", {"TUNE.KST"}, {{"TUNE.KST", tune}}, 0, ""},
        {"a song", {"SONG.KST"}, {{"SONG.KST", song()}}, 0, ""},
        {"samples that had no place",
         {"FULL.KST"},
         {{"FULL.KST", crowded()}},
         0,
         "FULL.KST: warning: sample 8 \"big8\" had no place"},
        {"what a MOD cannot hold",
         {"OVER.KST"},
         {{"OVER.KST", overfull()}},
         0,
         "OVER.KST: warning: the title has 32 characters"},
        {"not a module",
         {"BAD.KST"},
         {{"BAD.KST", bad}},
         1,
         "kst2mod: BAD.KST: malformed at offset 0: not a module"},
        {"cut in its fixed part",
         {"BAD.KST"},
         {{"BAD.KST", cut(tune, 1000)}},
         1,
         "malformed at offset 1000: the file ends inside the fixed part"},
        {"cut in its tracks",
         {"BAD.KST"},
         {{"BAD.KST", cut(tune, 2300)}},
         1,
         "track area runs past"},
        {"a sample byte short",
         {"BAD.KST"},
         {{"BAD.KST", cut(tune, tune.size() - 1)}},
         1,
         "the sample data holds"},
        {"an order beyond the patterns",
         {"BAD.KST"},
         {{"BAD.KST", poked(tune, orders, 63)}},
         1,
         "plays pattern 63"},
        {"an existing MOD",
         {"SONG.KST"},
         {{"SONG.KST", tune}, {"SONG.MOD", mine}},
         1,
         "kst2mod: SONG.KST: SONG.MOD already exists; it is left as it is\n"},
        // The module is walked first, as on the host.
        {"an existing MOD beside a malformed module",
         {"BAD.KST"},
         {{"BAD.KST", bad}, {"BAD.MOD", mine}},
         1,
         "malformed"},
        {"output name is the input",
         {"X.MOD"},
         {{"X.MOD", tune}},
         1,
         "its output name X.MOD is the file itself"},
        {"a pattern over several, one refused, one there already",
         {"*.KST"},
         {{"A.KST", tune},
          {"B.KST", overfull()},
          {"BAD.KST", bad},
          {"C.KST", song()},
          {"C.MOD", mine},
          {"NOTE.TXT", bad}},
         1,
         "C.MOD already exists",
         {"A.KST", "B.KST", "BAD.KST", "C.KST"}},
        {"a pattern whose matches give one name",
         {"T.*"},
         {{"T.K2", tune}, {"T.KST", song()}},
         1,
         "its output name T.MOD was already written from T.K2",
         {"T.K2", "T.KST"}},
        {"a pattern in a folder, into another",
         {"IN\\*.KST", "OUT"},
         {{"IN/A.KST", tune}, {"IN/B.KST", song()}, {"OUT/KEEP.TXT", bad}},
         0,
         "",
         {"-d", "OUT", "IN/A.KST", "IN/B.KST"}},
    };

    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dirs;
    for (const auto& c : cases) {
        dirs.push_back(dos.add("KST2MOD.EXE", c.args));
        for (const auto& [name, data] : c.files) {
            fs::create_directories((dirs.back() / name).parent_path());
            write_file(dirs.back() / name, data);
        }
    }
    const fs::path no_arg = dos.add("KST2MOD.EXE", {});
    const fs::path help = dos.add("KST2MOD.EXE", {"--help"});
    // Ctrl-Break three ticks into a run over many modules: the one it stops
    // leaves no MOD and no temporary file, those after it are left alone.
    constexpr int many = 20;
    const bytes slow = dense();
    const fs::path broken = dos.add("KST2MOD.EXE", {"*.KST"}, "/B3");
    for (int i = 0; i < many; ++i) write_file(broken / numbered("D", 10 + i, ".KST"), slow);
    const auto results = dos.run();

    const std::string banner = [] {
        temp_dir d;
        return run(host_kst2mod, {"--version"}, d.path()).out;
    }();
    ASSERT_EQ(banner.rfind("kst2mod ", 0), 0u) << banner;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const mod_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const dostest::dos_result& d = results[i];
        temp_dir host_dir;
        for (const auto& [name, data] : c.files) {
            fs::create_directories((host_dir / name).parent_path());
            write_file(host_dir / name, data);
        }
        const run_result host =
            run(host_kst2mod, c.host_args.empty() ? c.args : c.host_args, host_dir.path());
        std::string host_err = host.err;
        for (std::size_t at; (at = host_err.find(no_f)) != std::string::npos;)
            host_err.erase(at, no_f.size());
        // DOS users type the option as /U.
        for (std::size_t at; (at = host_err.find("(-u gives")) != std::string::npos;)
            host_err.replace(at, 3, "(/U");
        EXPECT_EQ(host.status, c.status) << host.err;
        EXPECT_EQ(d.status, host.status) << d.err;
        EXPECT_EQ(d.out, dostest::crlf(host.out));
        EXPECT_EQ(d.err, dostest::crlf(host_err));
        EXPECT_NE(d.err.find(dostest::crlf(c.says)), std::string::npos) << d.err;
        dostest::expect_same_files(dirs[i], host_dir.path());
    }
    {
        SCOPED_TRACE("no argument, --help");
        const dostest::dos_result& d = results[cases.size()];
        EXPECT_EQ(d.status, 2);
        EXPECT_EQ(d.out, "");
        EXPECT_EQ(d.err, dostest::crlf("kst2mod: no module named\n" + usage));
        const dostest::dos_result& h = results[cases.size() + 1];
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.out.rfind(dostest::crlf(banner + usage), 0), 0u) << h.out;
        EXPECT_TRUE(fs::is_empty(no_arg) && fs::is_empty(help));
    }
    {
        SCOPED_TRACE("Ctrl-Break");
        const dostest::dos_result& d = results[cases.size() + 2];
        EXPECT_EQ(d.status, 1);
        EXPECT_TRUE(d.err.ends_with(": interrupted\r\n")) << d.err;
        temp_dir host_dir;
        write_file(host_dir / "D.KST", slow);
        run(host_kst2mod, {"D.KST"}, host_dir.path());
        const bytes mod = read_file(host_dir / "D.MOD");
        int written = 0;
        for (const auto& e : fs::directory_iterator(broken)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".KST") continue;
            EXPECT_EQ(e.path().extension(), ".MOD") << name;
            EXPECT_TRUE(read_file(e.path()) == mod) << name;
            ++written;
        }
        EXPECT_LT(written, many);
        std::printf("%d of %d modules exported before the break\n", written, many);
    }
}

} // namespace
