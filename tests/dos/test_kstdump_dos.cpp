// KSTDUMP.EXE in DOSBox against the host's kstdump, on modules the host's
// kstconv made: for each case the same files in two folders, one run of
// each, then the same status, and the host's stdout and stderr with CR LF
// for each LF, as DOS ends every line.
#include "dosbox.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string host_kstdump = program("KST_KSTDUMP", KSTDUMP_PATH);
const std::string host_kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string usage = "usage: KSTDUMP [/PATTERNS] FILE.KST\n";

std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The module the host's kstconv makes of a MOD.
bytes module_of(const bytes& mod) {
    temp_dir d;
    write_file(d / "IN.MOD", mod);
    const run_result r = run(host_kstconv, {"IN.MOD"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(d / "IN.KST");
}

// Effects, loops, notes and samples in every column, three patterns, one
// of them not played.
bytes song() {
    mod_builder b;
    b.title("dos song").orders({2, 0, 2});
    b.sample(1, "lead", 6000, 64, 100, 500).sample(2, "bass", 3000, 40).sample(31, "last", 2);
    for (int fx = 0; fx < 16; ++fx) {
        b.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
        b.cell(2, fx * 3, fx % 4, {0x13, 0x59, static_cast<std::uint8_t>(0x10 | fx), 0xF0});
    }
    return module_of(b.bytes());
}

// Samples the card had no room for; a title and names with bytes outside
// printable ASCII, and the longest name, which widens the table.
bytes crowded() {
    mod_builder b;
    b.title("caf\xE9\x01 \x7F");
    for (int n = 1; n <= 8; ++n) b.sample(n, "big" + std::to_string(n), 131070);
    b.sample(9, "mid\x90\x1B[2J", 100000)
        .sample(10, "tiny", 2, 0)
        .sample(11, std::string(22, 'w'), 4);
    return module_of(b.bytes());
}

// Pattern 0 at each of the 128 entries a MOD has: the longest lines, the
// orders and the pattern's heading.
bytes every_order() {
    mod_builder b;
    b.sample(1, "a", 200);
    for (int i = 0; i < 128; ++i) b.order(i, 0);
    b.songlen(128);
    b.cell(0, 63, 3, 428, 1, 0x0F, 0xFF);
    return module_of(b.bytes());
}

// 64 patterns, each cell unlike the one above: the largest grid.
bytes dense() {
    mod_builder b;
    b.sample(1, "a", 2000);
    for (int p = 0; p < 64; ++p) {
        b.order(p, static_cast<std::uint8_t>(63 - p));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c)
                b.cell(p, r, c, 428, 1, static_cast<std::uint8_t>(c * 4),
                       static_cast<std::uint8_t>(r));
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

struct dump_case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, bytes>> files; // '/'-separated names
    int status;
    std::string says; // a part of stdout or stderr the case is about
    std::vector<std::string> host_args = {};
};

TEST(KstdumpDos, AgreesWithTheHostBuild) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const bytes tune = module_of(read_file(EXAMPLES_DIR "/tune.mod"));
    const bytes a_song = song();
    const bytes bad(100, 1);
    constexpr std::size_t orders = 2033;
    const std::vector<dump_case> cases = {
        {"the example tune", {"TUNE.KST"}, {{"TUNE.KST", tune}}, 0, "file      TUNE.KST\n"},
        {"the example tune's patterns",
         {"/PATTERNS", "TUNE.KST"},
         {{"TUNE.KST", tune}},
         0,
         "\npattern 0 (played at order 0",
         {"--patterns", "TUNE.KST"}},
        {"a song, the option after the file, in lower case",
         {"SONG.KST", "/patterns"},
         {{"SONG.KST", a_song}},
         0,
         "pattern 1 (not played)\n",
         {"--patterns", "SONG.KST"}},
        {"the option's long form",
         {"--Patterns", "SONG.KST"},
         {{"SONG.KST", a_song}},
         0,
         " | channel 3\n",
         {"--patterns", "SONG.KST"}},
        {"samples that had no place, names with control bytes",
         {"FULL.KST"},
         {{"FULL.KST", crowded()}},
         0,
         "not in memory: samples 8, 9, 11\n"},
        {"every order plays one pattern",
         {"/PATTERNS", "ORDERS.KST"},
         {{"ORDERS.KST", every_order()}},
         0,
         "125, 126, 127)\n",
         {"--patterns", "ORDERS.KST"}},
        {"64 patterns",
         {"/PATTERNS", "DENSE.KST"},
         {{"DENSE.KST", dense()}},
         0,
         "\npattern 63 (",
         {"--patterns", "DENSE.KST"}},
        {"not a module",
         {"BAD.KST"},
         {{"BAD.KST", bad}},
         1,
         "kstdump: BAD.KST: malformed at offset 0: not a module"},
        {"cut in its fixed part",
         {"/PATTERNS", "BAD.KST"},
         {{"BAD.KST", cut(tune, 1000)}},
         1,
         "malformed at offset 1000: the file ends inside the fixed part",
         {"--patterns", "BAD.KST"}},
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
        {"a pattern over several, one malformed",
         {"*.KST"},
         {{"A.KST", tune},
          {"B.KST", a_song},
          {"BAD.KST", bad},
          {"C.KST", crowded()},
          {"NOTE.TXT", bad}},
         1,
         "\n\nfile      C.KST\n",
         {"A.KST", "B.KST", "BAD.KST", "C.KST"}},
        {"a pattern over several, with their patterns",
         {"/PATTERNS", "?.KST"},
         {{"A.KST", a_song}, {"B.KST", tune}, {"BB.KST", bad}},
         0,
         "\n\nfile      B.KST\n",
         {"--patterns", "A.KST", "B.KST"}},
    };

    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dirs;
    for (const auto& c : cases) {
        dirs.push_back(dos.add("KSTDUMP.EXE", c.args));
        for (const auto& [name, data] : c.files) {
            fs::create_directories((dirs.back() / name).parent_path());
            write_file(dirs.back() / name, data);
        }
    }
    const std::size_t more = cases.size();
    dos.add("KSTDUMP.EXE", {"/?"});
    dos.add("KSTDUMP.EXE", {});
    dos.add("KSTDUMP.EXE", {"/JSON", "A.KST"});
    dos.add("KSTDUMP.EXE", {"*.KST"});
    const fs::path in = dos.add("KSTDUMP.EXE", {"IN\\*.KST"}) / "IN";
    fs::create_directory(in);
    write_file(in / "A.KST", tune);
    const auto results = dos.run();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const dump_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const dostest::dos_result& d = results[i];
        temp_dir host_dir;
        for (const auto& [name, data] : c.files) {
            fs::create_directories((host_dir / name).parent_path());
            write_file(host_dir / name, data);
        }
        const run_result host =
            run(host_kstdump, c.host_args.empty() ? c.args : c.host_args, host_dir.path());
        EXPECT_EQ(host.status, c.status) << host.err;
        EXPECT_EQ(d.status, host.status) << d.err;
        EXPECT_EQ(d.out, crlf(host.out));
        EXPECT_EQ(d.err, crlf(host.err));
        EXPECT_NE((host.out + host.err).find(c.says), std::string::npos) << host.out << host.err;
    }

    const std::string banner = [] {
        temp_dir d;
        return run(host_kstdump, {"--version"}, d.path()).out;
    }();
    ASSERT_EQ(banner.rfind("kstdump ", 0), 0u) << banner;
    {
        SCOPED_TRACE("/?");
        const dostest::dos_result& d = results[more];
        EXPECT_EQ(d.status, 0);
        EXPECT_EQ(d.out.rfind(crlf(banner + usage), 0), 0u) << d.out;
        EXPECT_NE(d.out.find("\r\n  /PATTERNS  also print every pattern"), std::string::npos)
            << d.out;
        EXPECT_EQ(d.err, "");
    }
    {
        SCOPED_TRACE("no argument");
        const dostest::dos_result& d = results[more + 1];
        EXPECT_EQ(d.status, 2);
        EXPECT_EQ(d.out, crlf(banner + usage));
        EXPECT_EQ(d.err, "");
    }
    {
        SCOPED_TRACE("no JSON on DOS");
        const dostest::dos_result& d = results[more + 2];
        EXPECT_EQ(d.status, 2);
        EXPECT_EQ(d.out, "");
        EXPECT_EQ(d.err, crlf("kstdump: unknown option /JSON\n" + usage));
    }
    {
        SCOPED_TRACE("a pattern that matches nothing");
        const dostest::dos_result& d = results[more + 3];
        EXPECT_EQ(d.status, 1);
        EXPECT_EQ(d.out, "File not found !\r\n");
        EXPECT_EQ(d.err.rfind("kstdump: *.KST: ", 0), 0u) << d.err;
    }
    {
        // The file line names the module as the pattern's folder gives it.
        SCOPED_TRACE("a pattern in a folder");
        const dostest::dos_result& d = results[more + 4];
        temp_dir host_dir;
        write_file(host_dir / "A.KST", tune);
        std::string want = run(host_kstdump, {"A.KST"}, host_dir.path()).out;
        want.replace(want.find("A.KST"), 5, "IN\\A.KST");
        EXPECT_EQ(d.status, 0) << d.err;
        EXPECT_EQ(d.out, crlf(want));
        EXPECT_EQ(d.err, "");
    }
}

} // namespace
