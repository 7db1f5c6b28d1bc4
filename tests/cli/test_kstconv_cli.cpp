// kstconv end to end: the built program in a folder of its own.
#include "convert.h"
#include "modbuilder.h"
#include "run.h"

#include "unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string kstdump = program("KST_KSTDUMP", KSTDUMP_PATH);
const std::string usage =
    "usage: kstconv [-nqu] [--dry-run] [--retune] [-j N] [-c | -o FILE | -d DIR] FILE.MOD...\n";
const std::string converting = "converting... please wait !\n";

// Every module the converter writes must pass the inspector's checks.
void expect_valid_module(const temp_dir& dir, const std::string& name) {
    auto r = run(kstdump, {"--", name}, dir.path());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
}

run_result kst(const temp_dir& dir, std::vector<std::string> args, const run_options& o = {}) {
    return run(kstconv, args, dir.path(), o);
}

bytes song() {
    return mod_builder()
        .title("cli song")
        .sample(1, "lead", 3000, 48, 0, 1500)
        .sample(2, "bass", 5000)
        .orders({0, 1})
        .cell(0, 0, 0, {0x13, 0x58, 0xA5, 0x30})
        .cell(1, 5, 3, {0x00, 0x71, 0x1C, 0x20})
        .bytes();
}

std::string banner() {
    temp_dir dir;
    auto r = kst(dir, {"--version"});
    return r.out;
}

std::string help() {
    temp_dir dir;
    return kst(dir, {"--help"}).out;
}

TEST(KstconvCli, BannerIsOneLineNamingTheProgram) {
    std::string b = banner();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.rfind("kstconv ", 0), 0u) << b;
    EXPECT_EQ(b.find('\n'), b.size() - 1) << b;
}

TEST(KstconvCli, UsageAndStatuses) {
    struct usage_case {
        std::vector<std::string> args;
        int status;
        bool help;       // the banner, the usage line and the options on stdout
        std::string err; // with the usage line behind it
    };
    const usage_case cases[] = {
        {{}, 2, false, "kstconv: no MOD named\n"},
        {{"-q"}, 2, false, "kstconv: no MOD named\n"},
        {{"--help"}, 0, true, ""},
        {{"-h"}, 0, true, ""},
        {{"--version"}, 0, false, ""},
        {{"-j", "a.mod"},
         2,
         false,
         "kstconv: option -j takes a number of files from 1 to 64, not \"a.mod\"\n"},
        {{"-d", "", "a.mod"}, 2, false, "kstconv: option -d needs a folder name\n"},
        {{"--quiet=yes", "a.mod"}, 2, false, "kstconv: option --quiet takes no argument\n"},
        {{"--help=x"}, 2, false, "kstconv: option --help takes no argument\n"},
    };
    const std::string b = banner();
    for (const auto& c : cases) {
        temp_dir dir;
        write_file(dir / "a.mod", song());
        auto r = kst(dir, c.args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what;
        if (c.help) {
            EXPECT_EQ(r.out.rfind(b + usage, 0), 0u) << what << r.out;
            EXPECT_NE(r.out.find("  -j, --jobs=N"), std::string::npos) << what << r.out;
        } else {
            EXPECT_EQ(r.out, c.args == std::vector<std::string>{"--version"} ? b : "") << what;
        }
        EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + usage) << what;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.mod"}) << what;
    }
}

TEST(KstconvCli, ConvertsBesideTheInput) {
    struct name_case {
        std::string dir, in, out;
        std::string dos; // what the DOS-name warning says the name holds, if it warns
    };
    const name_case cases[] = {
        {"", "song.mod", "song.KST", ""},
        {"", "space_debris.mod", "space_de.KST", ""},
        {"", ".hidden.mod", ".hidden.KST", ""},
        {"", "song", "song.KST", ""},
        // A name that starts with a dash is written so, or after "--".
        {"", "./-x.mod", "./-x.KST", ""},
        {"", "my song.mod", "my song.KST", "a space"},
        {"", "m\xc3\xbcsik.mod", "m\xc3\xbcsik.KST", "characters outside printable ASCII"},
        {"", "a+b=c.mod", "a+b=c.KST", "\"+\" and \"=\""},
        {"music", "music/song.mod", "music/song.KST", ""},
        {"snd.1", "snd.1/a.mod", "snd.1/a.KST", ""},
        // Only the name part counts: the folder stays on the host.
        {"my music", "my music/song.mod", "my music/song.KST", ""},
    };
    const bytes mod = song();
    const bytes want = convert(mod).module;
    for (const auto& c : cases) {
        temp_dir dir;
        if (!c.dir.empty()) std::filesystem::create_directory(dir / c.dir);
        write_file(dir / c.in, mod);
        auto r = kst(dir, {c.in});
        EXPECT_EQ(r.status, 0) << c.in << ": " << r.err;
        EXPECT_EQ(r.out, converting) << c.in;
        EXPECT_EQ(r.err, c.dos.empty() ? ""
                                       : "kstconv: " + c.in + ": warning: its output name " +
                                             c.out + " cannot be a DOS name (it holds " + c.dos +
                                             "); rename it before you carry it over\n")
            << c.in;
        ASSERT_TRUE(std::filesystem::exists(dir / c.out)) << c.in;
        EXPECT_EQ(read_file(dir / c.out), want) << c.in;
        expect_valid_module(dir, c.out);
        // Nothing else left behind: no temporary file.
        auto top = dir.entries();
        EXPECT_EQ(top.size(), 2u - (c.dir.empty() ? 0 : 1)) << c.in;
    }
}

TEST(KstconvCli, ReplacesAnExistingModule) {
    temp_dir dir;
    write_file(dir / "song.mod", song());
    write_file(dir / "song.KST", bytes(100000, 0xAA));
    auto r = kst(dir, {"song.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "song.KST"), convert(song()).module);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.KST", "song.mod"}));
}

TEST(KstconvCli, WarningsGoToStderrAndTheConversionGoesOn) {
    temp_dir dir;
    // Sample 17's name stands where a Soundtracker song has its orders: no
    // 15-sample song, so a MOD whose tag is unknown.
    bytes mod = mod_builder().tag("WXYZ").sample(1, "a", 4000).sample(17, "zz", 0).bytes();
    mod.resize(mod.size() - 1000);
    write_file(dir / "cut.mod", mod);
    auto r = kst(dir, {"cut.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, converting);
    EXPECT_NE(r.err.find("kstconv: cut.mod: warning: unknown format tag \"WXYZ\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kstconv: cut.mod: warning: the sample data is 1000 bytes short"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir / "cut.KST").size(), 2291 + 4 * 7 + 4 * 5 + 4000u);
    expect_valid_module(dir, "cut.KST");

    // An effect left out names the first cell; the one on the opening row
    // stays. That one jumps back to the first order, so the second starts a
    // tune of its own.
    const bytes jumps = mod_builder()
                            .sample(1, "a", 100)
                            .orders({1, 0})
                            .cell(1, 0, 0, 0, 0, 0x0B, 0x00)
                            .cell(0, 63, 1, 0, 0, 0x0B, 0x00)
                            .bytes();
    write_file(dir / "jumps.mod", jumps);
    r = kst(dir, {"jumps.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kstconv: jumps.mod: warning: 1 position jump (effect B) is left out, since "
                     "the tracker plays the order list through; the first in pattern 0, row 63, "
                     "channel 1; the order list holds 2 tunes, which then play one after "
                     "another\n");
    EXPECT_EQ(read_file(dir / "jumps.KST"), convert(jumps).module);
}

// Warnings come before a refusal too; a note only once the module is in
// place, and not for a file refused or not written. A packed MOD is named,
// where it said "unknown format tag" and named a pattern of packed bytes.
TEST(KstconvCli, NotesComeOnceTheModuleIsWritten) {
    temp_dir dir;
    // A repeat length of 0 is a note; a volume above 64 a warning.
    const bytes noted = mod_builder().sample(1, "a", 100, 70).sample(2, "b", 100, 64, 0, 0).bytes();
    write_file(dir / "noted.mod", noted);
    auto r = kst(dir, {"noted.mod"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, converting);
    EXPECT_EQ(r.err, "kstconv: noted.mod: warning: sample 1 \"a\" has the volume 70, above the "
                     "highest, 64; it plays at 64\n"
                     "kstconv: noted.mod: sample 2 states \"no loop\" as a repeat length of 0; "
                     "kst2mod's MOD states it as one word, which some MOD players play "
                     "otherwise\n");

    // Refused: the warning found before comes all the same.
    write_file(dir / "big.mod",
               mod_builder().tag("WXYZ").sample(31, "a", 100, 64).order(3, 64).bytes());
    r = kst(dir, {"big.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kstconv: big.mod: warning: unknown format tag \"WXYZ\"; converting it as a "
                     "4-channel, 31-sample MOD\n"
                     "kstconv: big.mod: the order list names pattern 64; a module holds patterns "
                     "0 to 63 only\n");

    // Not written: the warning, and no note of what was not done.
    std::filesystem::permissions(dir / "noted.KST", std::filesystem::perms::owner_read);
    r = kst(dir, {"noted.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kstconv: noted.mod: warning: sample 1 \"a\" has the volume 70, above the "
                     "highest, 64; it plays at 64\n"
                     "kstconv: noted.mod: noted.KST is read-only; it is left as it is\n");
    std::filesystem::permissions(dir / "noted.KST", std::filesystem::perms::owner_all);

    bytes gz = noted;
    gz[0] = 0x1F, gz[1] = 0x8B, gz[2] = 0x08, gz[1080] = 0xF5;
    write_file(dir / "packed.mod", gz);
    r = kst(dir, {"packed.mod"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("kstconv: packed.mod: it is a gzip file") +
                         (host::reads_archives() && !through_runner()
                              ? " that cannot be unpacked (gzip decompression failed)\n"
                              : "; unpack it first\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.KST"));
    EXPECT_FALSE(std::filesystem::exists(dir / "packed.KST"));
}

// Where both files allow it the kernel copies the sample bytes; where the
// input ends early or lies on another file system, the converter moves the
// rest itself. The module is the same whichever way its bytes came.
TEST(KstconvCli, SampleBytesAsInMemoryWhicheverWayTheyAreCopied) {
    mod_builder spread;
    spread.sample(1, "small", 3000);
    for (int n = 2; n <= 9; ++n) spread.sample(n, "big", 131070);
    spread.sample(10, "after", 2); // placed behind an unplaced one
    const bytes whole = song();
    const bytes cut(whole.begin(), whole.end() - 1000);
    other_fs_dir other;
    struct copy_case {
        const char* what;
        bytes mod;
        bool elsewhere; // the input a link to a file on another file system
    };
    const copy_case cases[] = {
        {"whole", whole, false},
        {"sample data cut short: zeros", cut, false},
        {"unplaced samples between placed ones", spread.bytes(), false},
        {"input on another file system", whole, true},
        {"input on another file system, cut short", cut, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.elsewhere && (other.path().empty() || through_runner())) {
            std::cout << "  (no second file system here: " << c.what << " not tried)\n";
            continue;
        }
        temp_dir dir;
        if (c.elsewhere) {
            write_file(other.path() / "song.mod", c.mod);
            std::filesystem::create_symlink(other.path() / "song.mod", dir / "song.mod");
        } else {
            write_file(dir / "song.mod", c.mod);
        }
        const auto r = kst(dir, {"song.mod"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "song.KST"), convert(c.mod).module);
    }
}

// Failures particular to the module's name; the general ones, for both
// converters, are in the fault table (test_faults.cpp).
TEST(KstconvCli, NameFailuresLoseNothing) {
    struct failure_case {
        const char* what;
        std::string arg;
        void (*setup)(const temp_dir&);
        std::string out;
        std::string err;
        std::string keep; // an existing file that must stay as it was
    };
    const bytes old(5000, 0x5A);
    const failure_case cases[] = {
        {"output name is a folder", "x.mod",
         [](const temp_dir& d) {
             write_file(d / "x.mod", mod_builder().bytes());
             std::filesystem::create_directory(d / "x.KST");
         },
         converting, "kstconv: x.KST: Is a directory\n", ""},
        {"no file name", "dir/",
         [](const temp_dir& d) { std::filesystem::create_directory(d / "dir"); }, "",
         "kstconv: dir/: no file name to derive the output name from\n", ""},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        c.setup(dir);
        if (!c.keep.empty() && !std::filesystem::exists(dir / c.keep))
            write_file(dir / c.keep, old);
        auto before = dir.entries();
        bytes kept = c.keep.empty() ? bytes{} : read_file(dir / c.keep);
        auto r = kst(dir, {c.arg});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line: " << r.err;
        EXPECT_EQ(dir.entries(), before) << c.what;
        if (!c.keep.empty()) {
            EXPECT_EQ(read_file(dir / c.keep), kept) << c.what;
        }
    }
}

// A pattern the shell matched to nothing reaches the program as typed; on
// Windows, where the program matches patterns itself, one that matches
// nothing stays as typed too. Either way it is a file that is not there,
// never a reason of its own. A folder is no match for a pattern.
TEST(KstconvCli, PatternWithoutAMatchIsNotFound) {
    const char* const patterns[] = {"*.mod", "?.mod", "s?ng*.mod", "music/*.mod", "*/song.mod"};
    for (const std::string pattern : patterns) {
        SCOPED_TRACE(pattern);
        temp_dir dir;
        write_file(dir / "song.wav", bytes(100, 1));
        std::filesystem::create_directories(dir / "music" / "dir.mod");
        auto r = kst(dir, {pattern});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "File not found !\n");
        EXPECT_EQ(r.err, "kstconv: " + pattern + ": No such file or directory\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"music", "song.wav"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "music" / "dir.mod"));
    }
}

// On POSIX '*' and '?' are characters of a name like any other: such a
// file converts, under a name that says it must be renamed for DOS, and
// the files its name would match as a pattern are left alone.
TEST(KstconvCli, NameHoldingAWildcardIsJustAName) {
    if (through_runner()) GTEST_SKIP() << "no Windows file name holds '*' or '?'";
    struct wild_case {
        std::string in, out, mark;
    };
    const wild_case cases[] = {
        {"a*b.mod", "a*b.KST", "\"*\""},
        {"a?b.mod", "a?b.KST", "\"?\""},
    };
    const bytes mod = song();
    const std::vector<std::pair<std::string, bytes>> others = {
        {"ab.KST", bytes(300, 1)}, {"axb.KST", bytes(400, 2)}, {"ab.mod", mod}, {"axb.mod", mod}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        temp_dir dir;
        write_file(dir / c.in, mod);
        for (const auto& [name, data] : others) write_file(dir / name, data);
        auto r = kst(dir, {c.in});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, converting);
        EXPECT_EQ(r.err, "kstconv: " + c.in + ": warning: its output name " + c.out +
                             " cannot be a DOS name (it holds " + c.mark +
                             "); rename it before you carry it over\n");
        EXPECT_EQ(read_file(dir / c.out), convert(mod).module);
        for (const auto& [name, data] : others) EXPECT_EQ(read_file(dir / name), data) << name;
        std::vector<std::string> want = {c.in, c.out};
        for (const auto& o : others) want.push_back(o.first);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(dir.entries(), want);
    }
}

TEST(KstconvCli, ReadOnlyInputConverts) {
    if (auto why = cannot_run_unprivileged(kstconv)) GTEST_SKIP() << *why;
    temp_dir dir;
    write_file(dir / "ro.mod", song());
    namespace fs = std::filesystem;
    fs::permissions(dir / "ro.mod",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    // As root every file is writable: run as nobody so that read-only means it.
    run_options as_user;
    as_user.unprivileged = true;
    auto r = kst(dir, {"ro.mod"}, as_user);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "ro.KST"), convert(song()).module);
}

// A collection on a disk that cannot be written (a CD, a system folder):
// beside the inputs nothing can be written, into another folder all is.
TEST(KstconvCli, OutputFolderForInputsThatCannotBeWritten) {
    namespace fs = std::filesystem;
    if (through_runner()) GTEST_SKIP() << "another user is the host's";
    temp_dir dir;
    fs::create_directories(dir / "cd");
    fs::create_directories(dir / "out");
    write_file(dir / "cd" / "a.mod", song());
    fs::permissions(dir / "cd", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir / "out", fs::perms::all);
    fs::permissions(dir.path(), fs::perms::all);
    run_options as_user; // root writes anywhere
    as_user.unprivileged = true;
    if (auto why = cannot_run_unprivileged(kstconv)) GTEST_SKIP() << *why;

    auto beside = kst(dir, {"cd/a.mod"}, as_user);
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.err, "kstconv: cd/a.KST: Permission denied; -d DIR writes the modules into a "
                          "folder you may write\n");
    auto into = kst(dir, {"-q", "-d", "out", "cd/a.mod"}, as_user);
    EXPECT_EQ(into.status, 0) << into.err;
    EXPECT_EQ(into.out, "");
    EXPECT_EQ(read_file(dir / "out" / "a.KST"), convert(song()).module);
    fs::permissions(dir / "cd", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "cd"), fs::directory_iterator{}), 1);
}

// Several MODs in one call: each converts or fails on its own, every
// message names its file, and no module is written twice from different
// MODs. The files afterwards are exactly the inputs and the outputs listed.
TEST(KstconvCli, SeveralFilesInOneCall) {
    const bytes a = song();
    const bytes b = mod_builder().title("other").sample(1, "pad", 2000).bytes();
    const bytes short_mod(100, 0);
    const std::string not_found = "File not found !\n";
    auto summary = [](const char* s) { return "kstconv: " + std::string(s) + "\n"; };
    struct multi_case {
        const char* what;
        std::vector<std::pair<std::string, bytes>> inputs;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        std::vector<std::pair<std::string, bytes>> outputs; // name, the MOD it holds
    };
    const multi_case cases[] = {
        {"two songs",
         {{"a.mod", a}, {"b.mod", b}},
         {"a.mod", "b.mod"},
         0,
         converting + converting + summary("2 files: 2 converted"),
         "",
         {{"a.KST", a}, {"b.KST", b}}},
        {"a missing file between two",
         {{"a.mod", a}, {"b.mod", b}},
         {"a.mod", "gone.mod", "b.mod"},
         1,
         converting + not_found + converting + summary("3 files: 2 converted, 1 refused"),
         "kstconv: gone.mod: No such file or directory\n",
         {{"a.KST", a}, {"b.KST", b}}},
        {"a refused file first",
         {{"short.mod", short_mod}, {"a.mod", a}},
         {"short.mod", "a.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 refused"),
         "kstconv: short.mod: too short for a MOD (100 bytes; the header alone takes 1084)\n",
         {{"a.KST", a}}},
        {"two names cut to the same 8 characters: the first module stays",
         {{"beyond_the_horizon.mod", a}, {"beyond_the_sky.mod", b}},
         {"beyond_the_horizon.mod", "beyond_the_sky.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: beyond_the_sky.mod: its output name beyond_t.KST was already written from "
         "beyond_the_horizon.mod (-u gives it a name of its own)\n",
         {{"beyond_t.KST", a}}},
        {"a name with a second dot, in a folder",
         {{"music/song.mod", a}, {"music/song.old.mod", b}},
         {"music/song.mod", "music/song.old.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: music/song.old.mod: its output name music/song.KST was already written from "
         "music/song.mod (-u gives it a name of its own)\n",
         {{"music/song.KST", a}}},
        {"the first of two with one name failed, so the second may write it",
         {{"beyond_the_horizon.mod", short_mod}, {"beyond_the_sky.mod", b}},
         {"beyond_the_horizon.mod", "beyond_the_sky.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 refused"),
         "kstconv: beyond_the_horizon.mod: too short for a MOD (100 bytes; the header alone "
         "takes 1084)\n",
         {{"beyond_t.KST", b}}},
        {"the same file twice converts twice",
         {{"a.mod", a}},
         {"a.mod", "a.mod"},
         0,
         converting + converting + summary("2 files: 2 converted"),
         "",
         {{"a.KST", a}}},
        {"the same file under another name",
         {{"a.mod", a}},
         {"a.mod", "./a.mod"},
         0,
         converting + converting + summary("2 files: 2 converted"),
         "",
         {{"a.KST", a}}},
        {"a module from before the call is replaced",
         {{"beyond_t.KST", bytes(300, 1)}, {"beyond_the_sky.mod", b}},
         {"beyond_the_sky.mod"},
         0,
         converting,
         "",
         {{"beyond_t.KST", b}}},
        {"names that differ only in case are one name on DOS and Windows",
         {{"Song.mod", a}, {"song.mod", b}},
         {"Song.mod", "song.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: song.mod: its output name song.KST was already written from Song.mod (-u gives "
         "it a name of its own)\n",
         {{"Song.KST", a}}},
        {"-d: every output into the folder, nothing beside the inputs",
         {{"src/a.mod", a}, {"src/sub/b.mod", b}, {"out/keep", {}}},
         {"-d", "out", "src/a.mod", "src/sub/b.mod"},
         0,
         converting + converting + summary("2 files: 2 converted"),
         "",
         {{"out/a.KST", a}, {"out/b.KST", b}}},
        {"--output-dir=, after a file, and two inputs of one output name there",
         {{"x/a.mod", a}, {"y/a.mod", b}, {"out/keep", {}}},
         {"x/a.mod", "--output-dir=out/", "y/a.mod"},
         1,
         converting + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: y/a.mod: its output name out/a.KST was already written from x/a.mod (-u gives "
         "it a name of its own)\n",
         {{"out/a.KST", a}}},
        {"-d to a folder that is not there: nothing converted",
         {{"a.mod", a}},
         {"-d", "nope", "a.mod"},
         2,
         "",
         "kstconv: nope: No such file or directory\n",
         {}},
        {"-d to a file",
         {{"a.mod", a}},
         {"a.mod", "-d", "a.mod"},
         2,
         "",
         "kstconv: a.mod: Not a directory\n",
         {}},
        {"-d without its folder",
         {{"a.mod", a}},
         {"a.mod", "-d"},
         2,
         "",
         "kstconv: option -d needs a folder name\n" + usage,
         {}},
        {"an unknown option",
         {{"a.mod", a}},
         {"-z", "a.mod"},
         2,
         "",
         "kstconv: unknown option -z\n" + usage,
         {}},
        {"an unknown long option, after a file",
         {{"a.mod", a}},
         {"a.mod", "--zap"},
         2,
         "",
         "kstconv: unknown option --zap\n" + usage,
         {}},
        {"--help after a file: the help, and nothing converted",
         {{"a.mod", a}},
         {"a.mod", "--help"},
         0,
         help(),
         "",
         {}},
        {"\"--\" ends the options: -x.mod is a file",
         {{"-x.mod", a}, {"--help", b}},
         {"--", "-x.mod", "--help"},
         0,
         converting + converting + summary("2 files: 2 converted"),
         "",
         {{"-x.KST", a}, {"--help.KST", b}}},
        {"-q: nothing on standard output, the reasons on standard error",
         {{"a.mod", a}},
         {"-q", "a.mod", "gone.mod"},
         1,
         "",
         "kstconv: gone.mod: No such file or directory\n",
         {{"a.KST", a}}},
        {"a write that fails ends its converting line",
         {{"x.mod", a}, {"x.KST/keep", {}}, {"b.mod", b}},
         {"x.mod", "b.mod"},
         1,
         converting + converting + summary("2 files: 1 converted, 1 not written"),
         "kstconv: x.KST: Is a directory\n",
         {{"b.KST", b}}},
        {"warnings name their file",
         {{"my song.mod", a}, {"b.mod", b}},
         {"my song.mod", "b.mod"},
         0,
         converting + converting + summary("2 files: 2 converted (1 with warnings)"),
         "kstconv: my song.mod: warning: its output name my song.KST cannot be a DOS name (it "
         "holds a space); rename it before you carry it over\n",
         {{"my song.KST", a}, {"b.KST", b}}},
        // A newline or an escape byte in a name would break the line or
        // act on the terminal: each name that holds one is quoted.
        {"names with control bytes are quoted, on every line",
         {{"a\nb.mod", a}, {"e\x1b[2J.mod", b}},
         {"--dry-run", "a\nb.mod", "e\x1b[2J.mod", "gone\r.mod"},
         1,
         "'a\\nb.mod': would write 'a\\nb.KST'\n'e\\033[2J.mod': would write "
         "'e\\033[2J.KST'\nFile not found !\n" +
             summary("3 files: 2 would be converted (2 with warnings), 1 refused"),
         "kstconv: 'a\\nb.mod': warning: its output name 'a\\nb.KST' cannot be a DOS name (it "
         "holds characters outside printable ASCII); rename it before you carry it over\n"
         "kstconv: 'e\\033[2J.mod': warning: its output name 'e\\033[2J.KST' cannot be a DOS "
         "name (it holds \"[\" and characters outside printable ASCII); rename it before you "
         "carry it over\n"
         "kstconv: 'gone\\r.mod': No such file or directory\n",
         {}},
    };
    // Each as the program chooses, one after the other, and a few at once:
    // the outcome is the same.
    const std::vector<std::vector<std::string>> jobs = {{}, {"-j", "1"}, {"--jobs=4"}};
    for (const auto& c : cases) {
        // Windows names hold no control bytes.
        if (through_runner() && std::string_view(c.what).starts_with("names with control"))
            continue;
        for (const auto& j : jobs) {
            SCOPED_TRACE(c.what + (j.empty() ? std::string() : ", " + j[0]));
            temp_dir dir;
            std::set<std::string> want;
            for (const auto& [name, data] : c.inputs) {
                std::filesystem::create_directories((dir / name).parent_path());
                write_file(dir / name, data);
            }
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
                want.insert(std::filesystem::relative(e.path(), dir.path()).generic_string());
            std::vector<std::string> args = j;
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = kst(dir, args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            for (const auto& [name, mod] : c.outputs) {
                want.insert(name);
                ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
                EXPECT_EQ(read_file(dir / name), convert(mod).module) << name;
            }
            std::set<std::string> got;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
                got.insert(std::filesystem::relative(e.path(), dir.path()).generic_string());
            EXPECT_EQ(got, want);
        }
    }
}

// Every file below the folder with its bytes ("/" for a folder).
std::map<std::string, bytes> snapshot(const temp_dir& dir) {
    std::map<std::string, bytes> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = e.path().lexically_relative(dir.path()).generic_string();
        if (e.is_regular_file())
            files[name] = read_file(e.path());
        else
            files[name + "/"] = {};
    }
    return files;
}

// A call of many files, a few at a time, prints and leaves what it does one
// file after the other: the successes, refusals, warnings, missing files and
// collisions interleaved, with slow songs among them so that later files
// are done first.
TEST(KstconvCli, ManyFilesAtOnceAsIfOneAfterTheOther) {
    mod_builder slow;
    for (int n = 1; n <= 12; ++n) slow.sample(n, "long", 65000);
    const bytes big = slow.bytes(), a = song(), short_mod(100, 0);
    const bytes jumps =
        mod_builder().sample(1, "a", 100).orders({1, 0}).cell(0, 63, 1, 0, 0, 0x0B, 0x00).bytes();
    const bytes cut_patterns(a.begin(), a.begin() + 1084 + 1500);
    // A note, said once the module is in place.
    const bytes noted = mod_builder().sample(1, "b", 100, 64, 0, 0).bytes();
    std::vector<std::pair<std::string, bytes>> inputs;
    std::vector<std::string> args;
    auto add = [&](const std::string& name, const bytes& b) {
        inputs.emplace_back(name, b);
        args.push_back(name);
    };
    for (int k = 0; k < 6; ++k) {
        const std::string i = std::to_string(k);
        add("big" + i + ".mod", big);
        add("s" + i + ".mod", a);
        args.push_back("gone" + i + ".mod");
        add("short" + i + ".mod", short_mod);
        // A pair of one output name: the first wins, unless it fails.
        add("pair" + i + "___first.mod", k % 2 ? cut_patterns : big);
        add("pair" + i + "___second.mod", a);
        add("jumps" + i + ".mod", jumps);
        add("my song" + i + ".mod", a);
        args.push_back("s" + i + ".mod"); // the same file again
        // An older module of its name that is read-only is kept.
        add("ro" + i + ".mod", a);
        // The output of an earlier file named as an input: its own output.
        args.push_back("s" + i + ".KST");
        // An output name that is a folder: writing it fails.
        add("dir" + i + ".KST/keep", {});
        args.push_back("dir" + i + ".mod");
        inputs.emplace_back("dir" + i + ".mod", a);
        // A module put in place says its note; one that cannot be, none.
        add("noted" + i + ".mod", noted);
        add("notedir" + i + ".KST/keep", {});
        args.push_back("notedir" + i + ".mod");
        inputs.emplace_back("notedir" + i + ".mod", noted);
    }
    auto run_with = [&](const std::vector<std::string>& jobs, bool merged) {
        temp_dir dir;
        for (const auto& [name, data] : inputs) {
            std::filesystem::create_directories((dir / name).parent_path());
            write_file(dir / name, data);
        }
        for (int k = 0; k < 6; ++k) {
            const auto ro = dir / ("ro" + std::to_string(k) + ".KST");
            write_file(ro, bytes(10, 7));
            std::filesystem::permissions(ro, std::filesystem::perms::owner_read);
        }
        std::vector<std::string> all = jobs;
        all.insert(all.end(), args.begin(), args.end());
        run_options o;
        o.merged = merged;
        auto r = kst(dir, all, o);
        for (int k = 0; k < 6; ++k)
            std::filesystem::permissions(dir / ("ro" + std::to_string(k) + ".KST"),
                                         std::filesystem::perms::owner_all);
        return std::make_pair(r, snapshot(dir));
    };
    for (bool merged : {false, true}) {
        SCOPED_TRACE(merged ? "stdout and stderr together" : "stdout and stderr apart");
        const auto [one, one_files] = run_with({"-j", "1"}, merged);
        // What one after the other gives, in part: the first of a pair that
        // converts keeps its name, one that fails leaves it to the second.
        const std::string& said = merged ? one.out : one.err;
        EXPECT_EQ(one.status, 1);
        EXPECT_NE(
            said.find("kstconv: pair0___second.mod: its output name pair0___.KST was "
                      "already written from pair0___first.mod (-u gives it a name of its own)\n"),
            std::string::npos);
        EXPECT_EQ(said.find("pair1___second.mod"), std::string::npos);
        EXPECT_NE(said.find("kstconv: s3.KST: its output name s3.KST is the file itself\n"),
                  std::string::npos);
        EXPECT_EQ(one_files.at("pair1___.KST"), convert(a).module);
        EXPECT_EQ(one_files.at("pair2___.KST"), convert(big).module);
        for (const char* jobs : {"2", "5", "8"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            const auto [some, some_files] = run_with({"-j", jobs}, merged);
            EXPECT_EQ(some.status, one.status);
            EXPECT_EQ(some.out, one.out);
            EXPECT_EQ(some.err, one.err);
            EXPECT_EQ(some_files, one_files);
        }
    }
}

// A file that depends on an earlier one of the call waits for its outcome:
// one that writes the same name, one whose input the earlier file writes or
// replaces. The same however many files convert at once.
TEST(KstconvCli, AFileWaitsForTheEarlierFileItDependsOn) {
    namespace fs = std::filesystem;
    const bytes a = song();
    const bytes b = mod_builder().title("other").sample(1, "pad", 2000).bytes();
    mod_builder slow;
    for (int n = 1; n <= 12; ++n) slow.sample(n, "long", 65000);
    const bytes big = slow.orders({0, 1, 2, 3}).bytes();
    const bytes cut_patterns(big.begin(), big.begin() + 1084 + 1500);
    struct wait_case {
        const char* what;
        std::vector<std::pair<std::string, bytes>> inputs;
        std::vector<std::pair<std::string, std::string>> links; // name, what it points to
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::vector<std::pair<std::string, bytes>> outputs; // name, the MOD it holds
    };
    const std::string conv = converting;
    auto summary = [](const char* s) { return "kstconv: " + std::string(s) + "\n"; };
    const std::string module_read =
        "kstconv: link.mod: it is a Kestro module already; kst2mod turns it back into a MOD\n";
    const wait_case cases[] = {
        {"the input is the output an earlier file writes",
         {{"a.mod", a}},
         {},
         {"a.mod", "a.KST"},
         1,
         conv + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: a.KST: its output name a.KST is the file itself\n",
         {{"a.KST", a}}},
        {"the same into a folder",
         {{"a.mod", a}, {"out/keep", {}}},
         {},
         // "out/": so the output name is spelled alike on Windows.
         {"-d", "out/", "a.mod", "out/a.KST"},
         1,
         conv + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: out/a.KST: its output name out/a.KST is the file itself\n",
         {{"out/a.KST", a}}},
        {"one name from two files while the first is still being written",
         {{"beyond_the_horizon.mod", big}, {"beyond_the_sky.mod", b}},
         {},
         {"beyond_the_horizon.mod", "beyond_the_sky.mod"},
         1,
         conv + summary("2 files: 1 converted, 1 name taken"),
         "kstconv: beyond_the_sky.mod: its output name beyond_t.KST was already written from "
         "beyond_the_horizon.mod (-u gives it a name of its own)\n",
         {{"beyond_t.KST", big}}},
        {"one name from two files, the first fails while the second waits",
         {{"beyond_the_horizon.mod", cut_patterns}, {"beyond_the_sky.mod", b}},
         {},
         {"beyond_the_horizon.mod", "beyond_the_sky.mod"},
         1,
         conv + summary("2 files: 1 converted, 1 refused"),
         "kstconv: beyond_the_horizon.mod: the file ends inside its pattern data (2584 bytes; 4 "
         "patterns need 5180)\n",
         {{"beyond_t.KST", b}}},
        // Read after it is written, the module is no MOD: before, there
        // would be no file, or the MOD that stood there.
        {"the input a link to the output an earlier file writes",
         {{"big.mod", big}},
         {{"link.mod", "big.KST"}},
         {"big.mod", "link.mod"},
         1,
         conv + summary("2 files: 1 converted, 1 refused"),
         module_read,
         {{"big.KST", big}}},
        {"the input a link to the older output an earlier file replaces",
         {{"big.mod", big}, {"big.KST", b}},
         {{"link.mod", "big.KST"}},
         {"big.mod", "link.mod"},
         1,
         conv + summary("2 files: 1 converted, 1 refused"),
         module_read,
         {{"big.KST", big}}},
    };
    for (const auto& c : cases) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.what) + ", -j " + jobs);
            if (!c.links.empty() && through_runner()) continue; // links are the host's
            temp_dir dir;
            for (const auto& [name, data] : c.inputs) {
                fs::create_directories((dir / name).parent_path());
                write_file(dir / name, data);
            }
            for (const auto& [name, to] : c.links) fs::create_symlink(to, dir / name);
            // By their names: fs::relative would follow the links.
            auto names = [&] {
                std::set<std::string> n;
                for (const auto& e : fs::recursive_directory_iterator(dir.path()))
                    n.insert(e.path().lexically_relative(dir.path()).generic_string());
                return n;
            };
            std::set<std::string> want = names();
            std::vector<std::string> args = {"-j", jobs};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = kst(dir, args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            for (const auto& [name, mod] : c.outputs) {
                want.insert(name);
                EXPECT_EQ(read_file(dir / name), convert(mod).module) << name;
            }
            EXPECT_EQ(names(), want);
        }
    }
}

TEST(KstconvCli, JobsOption) {
    struct jobs_case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const auto wrong = [](const std::string& n) {
        return "kstconv: option -j takes a number of files from 1 to 64, not \"" + n + "\"\n" +
               usage;
    };
    const jobs_case cases[] = {
        {{"-j", "1", "a.mod"}, 0, ""},
        {{"-j64", "a.mod"}, 0, ""},
        {{"a.mod", "--jobs=3"}, 0, ""},
        {{"--jobs", "2", "a.mod"}, 0, ""},
        {{"-j", "0", "a.mod"}, 2, wrong("0")},
        {{"-j", "65", "a.mod"}, 2, wrong("65")},
        {{"-j", "007", "a.mod"}, 2, wrong("007")},
        {{"--jobs=x", "a.mod"}, 2, wrong("x")},
        {{"-j", "-1", "a.mod"}, 2, wrong("-1")},
        {{"--jobs=", "a.mod"}, 2, wrong("")},
        {{"a.mod", "-j"}, 2, "kstconv: option -j needs a number\n" + usage},
        {{"a.mod", "--jobs"}, 2, "kstconv: option --jobs needs a number\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        temp_dir dir;
        write_file(dir / "a.mod", song());
        const auto r = kst(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.status == 0 ? converting : "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(std::filesystem::exists(dir / "a.KST"), c.status == 0);
    }
}

TEST(KstconvCli, BundledExampleConverts) {
    temp_dir dir;
    std::filesystem::copy_file(EXAMPLES_DIR "/tune.mod", dir / "tune.mod");
    auto r = kst(dir, {"tune.mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "tune.KST"), convert(read_file(dir / "tune.mod")).module);
    expect_valid_module(dir, "tune.KST");
}

} // namespace
