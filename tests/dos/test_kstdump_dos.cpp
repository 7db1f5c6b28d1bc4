// KSTDUMP.EXE in DOSBox against the host's kstdump, on modules the host's
// kstconv made: for each case the same files in two folders, one run of
// each, then the same status, and the host's stdout and stderr with CR LF
// for each LF, as DOS ends every line.
#include "dosbox.h"
#include "dumpmodules.h"
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;
using namespace dumpmodules;

const std::string host_kstdump = program("KST_KSTDUMP", KSTDUMP_PATH);
// The DOS program's own usage text. "/?" must start with the banner and this line, while a run
// without arguments or with two names must print these and nothing more.
const std::string usage = "usage: KSTDUMP [/PATTERNS | /JSON] FILE.KST\n";

// Puts a CR in front of each LF and leaves the other characters alone, so "a\nb\n" becomes
// "a\r\nb\r\n". A CR already there is not looked for: text that has CR LF would come out as CR CR
// LF, so pass host output through here just once.
std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The host's standard output as KSTDUMP's: a file not shown is no JSON
// object on DOS, its reason on standard error alone.
std::string shown_on_dos(const std::string& host_out) {
    return host_out.rfind("{\"file\": ", 0) == 0 &&
                   host_out.find("\"error\": ") != std::string::npos &&
                   host_out.find('\n') == host_out.size() - 1
               ? std::string()
               : host_out;
}

// One row of the table, filled by position, so the order of the fields matters to the initializers
// below.
struct dump_case {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, bytes>> files; // '/'-separated names
    int status;
    // Looked for in the host's stdout and stderr joined together, so it is written with a plain
    // LF. The DOS side needs no search of its own, as its text must equal the host's.
    std::string says; // a part of stdout or stderr the case is about
    // Left empty, the host gets args. It is set where the host spells an option otherwise
    // (/PATTERNS is --patterns there) and where DOS gets a wildcard, for which the host is given
    // the matching names in the order DOS must take them.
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
         "124,\n                           125, 126, 127)\n",
         {"--patterns", "ORDERS.KST"}},
        {"64 patterns",
         {"/PATTERNS", "DENSE.KST"},
         {{"DENSE.KST", dense()}},
         0,
         "\npattern 63 (",
         {"--patterns", "DENSE.KST"}},
        {"the widest events",
         {"/PATTERNS", "WIDE.KST"},
         {{"WIDE.KST", widest()}},
         0,
         "| ??? 1F FFF  channel 0 also FFF  channel 1 also FFF  channel 2 also FFF  channel 3 "
         "also FFF\n",
         {"--patterns", "WIDE.KST"}},
        {"the example tune as JSON",
         {"/JSON", "TUNE.KST"},
         {{"TUNE.KST", tune}},
         0,
         "\"magic\": \"JOV_Kestro_V001\"",
         {"--json", "TUNE.KST"}},
        {"the widest events as JSON, in lower case",
         {"/json", "WIDE.KST"},
         {{"WIDE.KST", widest()}},
         0,
         "[15, 255, false], [15, 255, false]]}\n  ]\n}\n",
         {"--json", "WIDE.KST"}},
        {"names with control bytes as JSON",
         {"--JSON", "FULL.KST"},
         {{"FULL.KST", crowded()}},
         0,
         "\"title\": \"caf\\u00e9\\u0001 \\u007f\"",
         {"--json", "FULL.KST"}},
        // The document holds every event: /PATTERNS adds nothing to it.
        {"/PATTERNS beside /JSON",
         {"/PATTERNS", "/JSON", "SONG.KST"},
         {{"SONG.KST", a_song}},
         0,
         "\"tracks\": [\n",
         {"--json", "SONG.KST"}},
        {"malformed, as JSON",
         {"/JSON", "BAD.KST"},
         {{"BAD.KST", cut(tune, 2300)}},
         1,
         "track area runs past",
         {"--json", "BAD.KST"}},
        // As the host says it: the reason alone, nothing on standard output.
        {"a missing module", {"GONE.KST"}, {}, 1, "kstdump: GONE.KST: No such file or directory"},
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
    const fs::path docs = dos.add("KSTDUMP.EXE", {"/JSON", "*.KST"});
    const std::vector<std::pair<std::string, bytes>> several = {
        {"A.KST", tune}, {"B.KST", bad}, {"C.KST", a_song}};
    for (const auto& [name, data] : several) write_file(docs / name, data);
    dos.add("KSTDUMP.EXE", {"*.KST"});
    const fs::path in = dos.add("KSTDUMP.EXE", {"IN\\*.KST"}) / "IN";
    // It takes one name: a second is no output folder to it.
    const fs::path two = dos.add("KSTDUMP.EXE", {"A.KST", "B.KST"});
    write_file(two / "A.KST", tune);
    write_file(two / "B.KST", tune);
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
        EXPECT_EQ(d.out, crlf(shown_on_dos(host.out)));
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
        for (const char* line :
             {"\r\n  /PATTERNS  also print every pattern", "\r\n  /JSON      print everything"})
            EXPECT_NE(d.out.find(line), std::string::npos) << line << " in\n" << d.out;
        EXPECT_EQ(d.err, "");
    }
    {
        SCOPED_TRACE("no argument");
        const dostest::dos_result& d = results[more + 1];
        EXPECT_EQ(d.status, 2);
        EXPECT_EQ(d.out, "");
        EXPECT_EQ(d.err, crlf("kstdump: no module named\n" + usage));
    }
    {
        // Each module's document in turn, where the host makes one array.
        SCOPED_TRACE("JSON over a pattern");
        const dostest::dos_result& d = results[more + 2];
        temp_dir host_dir;
        std::string out, err;
        for (const auto& [name, data] : several) {
            write_file(host_dir / name, data);
            const run_result r = run(host_kstdump, {"--json", name}, host_dir.path());
            out += shown_on_dos(r.out);
            err += r.err;
        }
        EXPECT_EQ(d.status, 1);
        EXPECT_EQ(d.out, crlf(out));
        EXPECT_EQ(d.err, crlf(err));
        EXPECT_NE(err.find("kstdump: B.KST: malformed at offset 0"), std::string::npos) << err;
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
    {
        SCOPED_TRACE("two names");
        const dostest::dos_result& d = results[more + 5];
        EXPECT_EQ(d.status, 2);
        EXPECT_EQ(d.out, "");
        EXPECT_EQ(d.err, crlf("kstdump: B.KST: one name too many for the usage line\n" + usage));
    }
}

} // namespace
