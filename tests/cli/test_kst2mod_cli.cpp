// kst2mod end to end: the built program in a folder of its own, on modules
// the converter made from songs built in memory.
#include "convert.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
const std::string usage =
    "usage: kst2mod [-fnqu] [--dry-run] [-j N] [-c | -o FILE | -d DIR] FILE.KST...\n";

// Two patterns are in use, with one cell in each: pattern 0, row 0 and pattern 1, row 5. The title
// is a parameter so that a test can hold several songs and tell them apart.
bytes song(const std::string& title = "cli song") {
    return mod_builder()
        .title(title)
        .sample(1, "lead", 3000, 48, 0, 1500)
        .sample(2, "bass", 5000)
        .orders({0, 1})
        .cell(0, 0, 0, {0x13, 0x58, 0xA5, 0x30})
        .cell(1, 5, 3, {0x00, 0x71, 0x1C, 0x20})
        .bytes();
}

// Keeps the module alone, so whatever else convert() reports about the song goes unchecked here.
bytes module_of(const bytes& mod) {
    return convert(mod).module;
}

// The MOD the module gives: converting it again gives the module.
void expect_mod_of(const bytes& mod, const bytes& module) {
    // The comparison is between modules, not MOD bytes, so a difference in the MOD that does not
    // reach the module passes.
    EXPECT_EQ(convert(mod).module, module);
}

// Runs inside the temporary folder, which lets the tests pass bare names and expect the same bare
// names in the messages.
run_result k2m(const temp_dir& dir, const std::vector<std::string>& args) {
    return run(kst2mod, args, dir.path());
}

TEST(Kst2modCli, WritesBesideAndRefusesToOverwrite) {
    temp_dir dir;
    const bytes m = module_of(song());
    write_file(dir / "song.KST", m);
    auto r = k2m(dir, {"song.KST"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    expect_mod_of(read_file(dir / "song.MOD"), m);

    // An existing output is the user's: left alone without -f.
    write_file(dir / "song.MOD", {1, 2, 3});
    // Status 1 stands for a file that was not converted; a faulty command line gives 2, as
    // WrongArguments checks.
    r = k2m(dir, {"song.KST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kst2mod: song.KST: song.MOD already exists; it is left as it is (-o FILE or "
                     "-d DIR writes it elsewhere; -f "
                     "replaces it)\n");
    EXPECT_EQ(read_file(dir / "song.MOD"), (bytes{1, 2, 3}));
    // The full listing also shows that the refused run left no temporary file behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.KST", "song.MOD"}));

    r = k2m(dir, {"-f", "song.KST"});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_mod_of(read_file(dir / "song.MOD"), m);

    // A read-only file stays, even with -f.
    ::chmod((dir / "song.MOD").c_str(), 0444);
    // Another title, so that the last check against m can tell the kept song.MOD from one written
    // out of other.KST.
    write_file(dir / "other.KST", module_of(song("other")));
    r = k2m(dir, {"-f", "-o", "song.MOD", "other.KST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kst2mod: other.KST: song.MOD is read-only; it is left as it is\n");
    expect_mod_of(read_file(dir / "song.MOD"), m);
}

TEST(Kst2modCli, StdoutAndOutputName) {
    temp_dir dir;
    const bytes m = module_of(song());
    write_file(dir / "song.KST", m);
    auto r = k2m(dir, {"-c", "song.KST"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The captured output is a string; it is copied byte by byte, zero bytes included, before
    // being read as a MOD.
    expect_mod_of(bytes(r.out.begin(), r.out.end()), m);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.KST"});

    // -c keeps "File not found !" out of the data.
    r = k2m(dir, {"-c", "none.KST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kst2mod: none.KST: No such file or directory\n");

    r = k2m(dir, {"-o", "check.mod", "song.KST"});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_mod_of(read_file(dir / "check.mod"), m);

    std::filesystem::create_directory(dir / "out");
    // Options are accepted after the file name too, and the long form takes its value behind "=".
    r = k2m(dir, {"song.KST", "-q", "--output-dir=out"});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_mod_of(read_file(dir / "out" / "song.MOD"), m);
}

// A MOD on a terminal is noise: refused, unless -f says so.
TEST(Kst2modCli, StdoutToATerminalIsRefused) {
    // Both conditions matter: the command is handed to script as plain text, and script itself has
    // to be installed.
    if (through_runner() || !on_path("script")) GTEST_SKIP() << "needs script(1) for a terminal";
    temp_dir dir;
    write_file(dir / "song.KST", module_of(song()));
    // script runs the command on a terminal of its own and passes on its status.
    auto r = run("script", {"-qec", kst2mod + " -c song.KST", "/dev/null"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The terminal carries standard output and standard error together, so the message arrives in
    // r.out. It is searched for rather than compared whole, since a terminal may change line ends.
    EXPECT_NE(r.out.find("kst2mod: will not write a MOD to a terminal; redirect it to a file, or "
                         "give -f"),
              std::string::npos)
        << r.out;
    r = run("script", {"-qec", kst2mod + " -f -c song.KST", "/dev/null"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // Only the format tag is looked for, because binary data that went through a terminal need not
    // come back byte for byte.
    EXPECT_NE(r.out.find("M.K."), std::string::npos);
}

TEST(Kst2modCli, WrongArguments) {
    struct row {
        std::vector<std::string> args;
        std::string err; // before the usage line
    };
    const row rows[] = {
        {{}, "kst2mod: no module named\n"},
        {{"-z", "a.KST"}, "kst2mod: unknown option -z\n"},
        {{"a.KST", "-o"}, "kst2mod: option -o needs a file name\n"},
        {{"-c", "-o", "x.mod", "a.KST"}, "kst2mod: -c and -o do not go together\n"},
        {{"-c", "-d", ".", "a.KST"}, "kst2mod: -c and -d do not go together\n"},
        {{"-c", "a.KST", "b.KST"}, "kst2mod: -c takes one module, not 2\n"},
        {{"-o", "x.mod", "a.KST", "b.KST"}, "kst2mod: -o takes one module, not 2\n"},
    };
    // Both modules exist and are valid in every row, so only the arguments can be the cause of the
    // failure. The unchanged listing proves the command line is judged before anything is written:
    // no x.mod appears.
    for (const auto& r : rows) {
        temp_dir dir;
        write_file(dir / "a.KST", module_of(song()));
        write_file(dir / "b.KST", module_of(song()));
        auto res = k2m(dir, r.args);
        EXPECT_EQ(res.status, 2) << r.err;
        EXPECT_EQ(res.err, r.err + usage);
        EXPECT_EQ(res.out, "") << r.err;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.KST", "b.KST"})) << r.err;
    }
    temp_dir dir;
    auto res = k2m(dir, {"--version"});
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(res.out.rfind("kst2mod ", 0), 0u) << res.out;
    const std::string banner = res.out;
    res = k2m(dir, {"--help"});
    EXPECT_EQ(res.status, 0);
    // The help opens with the same banner and the usage line; the text after them is left open.
    EXPECT_EQ(res.out.rfind(banner + usage, 0), 0u) << res.out;
}

TEST(Kst2modCli, SeveralModulesEachOnItsOwn) {
    temp_dir dir;
    const bytes a = module_of(song("a"));
    write_file(dir / "a.KST", a);
    bytes broken = module_of(song("b"));
    broken[2289] = 7;
    write_file(dir / "b.KST", broken);
    write_file(dir / "c.mod", song()); // not a module
    // Two names the FAT disk takes for one.
    std::filesystem::create_directory(dir / "x");
    write_file(dir / "x" / "A.kst", a);
    std::filesystem::create_directory(dir / "out");
    // "out/": the separator as given, on Windows too.
    auto r = k2m(dir, {"-d", "out/", "a.KST", "b.KST", "c.mod", "x/A.kst", "--", "missing.KST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "File not found !\nkst2mod: 5 files: 1 converted, 3 refused, 1 name taken\n");
    EXPECT_EQ(r.err, "kst2mod: b.KST: malformed at offset 2289: the channel byte is 7, not 3 (4 "
                     "channels)\n"
                     "kst2mod: c.mod: it is a MOD; kstconv converts it\n"
                     "kst2mod: x/A.kst: its output name out/A.MOD was already written from "
                     "a.KST (-u gives it a name of its own)\n"
                     "kst2mod: missing.KST: No such file or directory\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.KST", "b.KST", "c.mod", "out", "x"}));
    expect_mod_of(read_file(dir / "out" / "a.MOD"), a);
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "A.MOD"));

    // A module named .MOD would be written over itself.
    write_file(dir / "self.MOD", a);
    r = k2m(dir, {"self.MOD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kst2mod: self.MOD: its output name self.MOD is the file itself\n");
    EXPECT_EQ(read_file(dir / "self.MOD"), a);
}

TEST(Kst2modCli, WarningsNameTheModule) {
    temp_dir dir;
    bytes m = module_of(song());
    // The accepted bytes 166 to 230 span 64 steps, the volume range of a MOD. 250 lies 20 above
    // the top, so the volume is held at 64.
    m[49 + 60] = 250; // sample 1's volume byte
    write_file(dir / "v.KST", m);
    auto r = k2m(dir, {"v.KST"});
    // A warning alone leaves the status at 0, and the MOD is still written.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kst2mod: v.KST: warning: sample 1 \"lead\" has the volume byte 250, "
                     "outside 166 to 230; it is written as 64\n");
    // A MOD starts with a 20-byte title, then the sample headers. In the first header the name
    // takes 22 bytes, the length 2 and the finetune 1, which puts the volume at 25, or offset 45
    // in the file.
    EXPECT_EQ(read_file(dir / "v.MOD").at(20 + 25), 64);
}

// Its MOD is for listening on this machine, not carried over to DOS: a name
// DOS cannot hold is no news. A name that would break a line is quoted.
TEST(Kst2modCli, NamesOnlyDosCannotHoldAreNoNews) {
    temp_dir dir;
    const bytes m = module_of(song());
    write_file(dir / "my song.KST", m);
    // Windows names hold no control bytes.
    if (through_runner()) {
        const auto r = k2m(dir, {"my song.KST"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        return;
    }
    write_file(dir / "a\nb.KST", m);
    auto r = k2m(dir, {"my song.KST", "a\nb.KST"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kst2mod: 2 files: 2 converted\n");
    EXPECT_EQ(r.err, "");
    expect_mod_of(read_file(dir / "my song.MOD"), m);
    expect_mod_of(read_file(dir / "a\nb.MOD"), m);

    r = k2m(dir, {"a\nb.KST"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kst2mod: 'a\\nb.KST': 'a\\nb.MOD' already exists; it is left as it is (-o "
                     "FILE or -d DIR writes it elsewhere; -f replaces it)\n");
}

} // namespace
