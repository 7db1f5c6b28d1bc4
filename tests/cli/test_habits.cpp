// The four tools answer alike: --help gives the banner, the usage line and
// a line per option; --version the banner alone; a call that names no file
// says so with the usage line on standard error, status 2, with -q too.
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct tool {
    std::string name, path, usage, no_files;
};

const std::vector<tool>& tools() {
    static const std::vector<tool> t = {
        {"kstconv", program("KST_KSTCONV", KSTCONV_PATH),
         "usage: kstconv [-nqu] [--dry-run] [--retune] [-j N] [-c | -o FILE | -d DIR] FILE.MOD...\n", "no MOD named"},
        {"PCMPREP", program("KST_PCMPREP", PCMPREP_PATH),
         "usage: PCMPREP [-nqu] [--dry-run] [--raw] [-d DIR] FILE.WAV...\n", "no WAVE file named"},
        {"kst2mod", program("KST_KST2MOD", KST2MOD_PATH),
         "usage: kst2mod [-fnqu] [--dry-run] [-j N] [-c | -o FILE | -d DIR] FILE.KST...\n", "no module named"},
        {"kstdump", program("KST_KSTDUMP", KSTDUMP_PATH),
         "usage: kstdump [--patterns | --json] FILE.KST...\n", "no module named"},
    };
    return t;
}

TEST(Habits, TheFourToolsAnswerAlike) {
    for (const tool& t : tools()) {
        SCOPED_TRACE(t.name);
        temp_dir dir;
        const run_result v = run(t.path, {"--version"}, dir.path());
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out.rfind(t.name + " ", 0), 0u) << v.out;
        EXPECT_EQ(v.out.find('\n'), v.out.size() - 1) << "one line: " << v.out;
        EXPECT_EQ(v.err, "");

        for (const char* ask : {"--help", "-h"}) {
            SCOPED_TRACE(ask);
            const run_result h = run(t.path, {ask}, dir.path());
            EXPECT_EQ(h.status, 0);
            EXPECT_EQ(h.out.rfind(v.out + t.usage, 0), 0u) << h.out;
            // A line for each option, the help's and the version's among them.
            const std::string options =
                h.out.substr(std::min(h.out.size(), (v.out + t.usage).size()));
            EXPECT_NE(options.find("--help "), std::string::npos) << h.out;
            EXPECT_NE(options.find("--version "), std::string::npos) << h.out;
            EXPECT_EQ(h.err, "");
        }

        const std::string why = t.name + ": " + t.no_files + "\n" + t.usage;
        const std::vector<std::vector<std::string>> none = {{}, {"--"}};
        for (const auto& args : none) {
            const run_result n = run(t.path, args, dir.path());
            EXPECT_EQ(n.status, 2);
            EXPECT_EQ(n.out, "");
            EXPECT_EQ(n.err, why);
        }
        if (t.name != "kstdump") { // the one that writes no files has no -q
            const run_result q = run(t.path, {"-q"}, dir.path());
            EXPECT_EQ(q.status, 2);
            EXPECT_EQ(q.out, "");
            EXPECT_EQ(q.err, why);
        }
        EXPECT_TRUE(dir.entries().empty());
    }
}

// An input each writer takes, under name in dir: a module is the example
// MOD converted, a WAVE the example's. Another song, where song is not 0:
// the MOD's title, or a sample of the WAVE, says which.
void make_input(const tool& t, const temp_dir& dir, const std::string& name, int song = 0) {
    std::vector<std::uint8_t> b =
        read_file(t.name == "PCMPREP" ? EXAMPLES_DIR "/tone.wav" : EXAMPLES_DIR "/tune.mod");
    if (song != 0) b[t.name == "PCMPREP" ? 100 : 0] ^= static_cast<std::uint8_t>(song);
    if (t.name != "kst2mod") return write_file(dir / name, b);
    temp_dir work;
    write_file(work / "m.mod", b);
    ASSERT_EQ(run(tools()[0].path, {"-q", "m.mod"}, work.path()).status, 0);
    write_file(dir / name, read_file(work / "m.KST"));
}

// What a folder holds, by name.
std::map<std::string, std::vector<std::uint8_t>> contents(const temp_dir& dir) {
    std::map<std::string, std::vector<std::uint8_t>> c;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        c[e.path().filename().string()] = read_file(e.path());
    return c;
}

// -n: an output already there is left as it is, as cp -n leaves it: said
// once on standard output (hidden by -q), counted as kept, status 0, and
// the others convert. A file of the output's name in another case is the
// output's on a FAT disk: it is the one kept. kst2mod's -f gives way to -n.
TEST(Habits, NoClobberReplacesNothing) {
    struct keep_case {
        const tool& t;
        std::vector<std::string> args;
        const char* input;
        const char* kept; // the file there already, the output's on a FAT disk
        const char* other;
    };
    const keep_case cases[] = {
        {tools()[0], {"-n", "a.mod", "b.mod"}, "a.mod", "a.KST", "b.mod"},
        {tools()[0], {"-n", "-j", "4", "a.mod", "b.mod"}, "a.mod", "a.KST", "b.mod"},
        {tools()[0], {"-n", "a.mod", "b.mod"}, "a.mod", "A.KST", "b.mod"},
        {tools()[1], {"--no-clobber", "a.wav", "b.wav"}, "a.wav", "a.GUS", "b.wav"},
        {tools()[1], {"-n", "a.wav", "b.wav"}, "a.wav", "A.gus", "b.wav"},
        {tools()[2], {"-n", "-f", "a.KST", "b.KST"}, "a.KST", "a.MOD", "b.KST"},
        {tools()[2], {"-n", "a.KST", "b.KST"}, "a.KST", "a.mod", "b.KST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name + " " + c.args[0] + " with " + c.kept + " there");
        temp_dir dir;
        make_input(c.t, dir, c.input);
        make_input(c.t, dir, c.other);
        write_file(dir / c.kept, {1, 2, 3});
        const run_result r = run(c.t.path, c.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // The WAVE converted has its rate said.
        EXPECT_EQ(r.err, &c.t == &tools()[1]
                             ? "PCMPREP: " + std::string(c.other) +
                                   ": 11025 Hz, 16-bit mono: converted as it stands\n"
                             : "");
        const std::string said = std::string(c.input) + ": " + c.kept + " is there already, kept\n";
        EXPECT_TRUE(r.out.starts_with(said)) << r.out;
        EXPECT_TRUE(r.out.ends_with(c.t.name + ": 2 files: 1 converted, 1 kept\n")) << r.out;
        EXPECT_EQ(read_file(dir / c.kept), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(dir.entries().size(), 4u) << "the other one converted, the kept one alone";
        std::vector<std::string> q = c.args;
        q.insert(q.begin(), "-q");
        const run_result quiet = run(c.t.path, q, dir.path());
        EXPECT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
    }
}

// Every name in a folder and its folders, sorted.
std::vector<std::string> all_names(const temp_dir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        names.push_back(std::filesystem::relative(e.path(), dir.path()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file there whose name is the output's in another case is the output's
// on a FAT disk, and on Windows: the output is refused as a name taken, as
// one the call wrote is, with the -u hint; a file of exactly the output's
// name is its own and replaced as ever. kst2mod keeps the user's own MOD
// under the name it has, and -f replaces it there.
TEST(Habits, ANameInAnotherCaseIsTaken) {
    const std::string converting = "converting... please wait !\n";
    struct case_case {
        const char* what;
        const tool& t;
        std::vector<std::string> inputs; // as make_input makes them
        std::vector<std::string> there;  // each {1, 2, 3}
        std::vector<std::string> args;
        int status;
        std::string out, err;
        std::vector<std::string> after; // every name in the folder
        std::string written;            // the output of inputs[0], if written
        bool tells_case = false;        // needs a disk that tells case apart, as Windows' does not
    };
    const case_case cases[] = {
        {"in the output folder",
         tools()[0],
         {"Magic.mod"},
         {"o/MAGIC.KST"},
         {"-d", "o/", "Magic.mod"},
         1,
         "",
         "kstconv: Magic.mod: its output name o/Magic.KST is o/MAGIC.KST on a FAT disk, already "
         "there (-u gives it a name of its own)\n",
         {"Magic.mod", "o", "o/MAGIC.KST"},
         ""},
        {"beside the input, with a file after it, a few at once",
         tools()[0],
         {"Magic.mod", "b.mod"},
         {"MAGIC.KST"},
         {"-j", "4", "Magic.mod", "b.mod"},
         1,
         converting + "kstconv: 2 files: 1 converted, 1 name taken\n",
         "kstconv: Magic.mod: its output name Magic.KST is MAGIC.KST on a FAT disk, already there "
         "(-u gives it a name of its own)\n",
         {"MAGIC.KST", "Magic.mod", "b.KST", "b.mod"},
         ""},
        {"--dry-run, as the call would",
         tools()[0],
         {"Magic.mod"},
         {"MAGIC.KST"},
         {"--dry-run", "Magic.mod"},
         1,
         "",
         "kstconv: Magic.mod: its output name Magic.KST is MAGIC.KST on a FAT disk, already there "
         "(-u gives it a name of its own)\n",
         {"MAGIC.KST", "Magic.mod"},
         ""},
        {"-u gives it a name of its own",
         tools()[0],
         {"Magic.mod"},
         {"MAGIC.KST"},
         {"-u", "Magic.mod"},
         0,
         converting + "Magic.mod -> Magic~1.KST\n",
         "",
         {"MAGIC.KST", "Magic.mod", "Magic~1.KST"},
         "Magic~1.KST"},
        {"the output's own name is replaced",
         tools()[0],
         {"MAGIC.MOD"},
         {"MAGIC.KST"},
         {"MAGIC.MOD"},
         0,
         converting,
         "",
         {"MAGIC.KST", "MAGIC.MOD"},
         "MAGIC.KST"},
        {"the output's own name is replaced, whatever other case stands beside it",
         tools()[0],
         {"Magic.mod"},
         {"MAGIC.KST", "Magic.KST"},
         {"Magic.mod"},
         0,
         converting,
         "",
         {"MAGIC.KST", "Magic.KST", "Magic.mod"},
         "Magic.KST",
         true},
        {"the input itself in another case",
         tools()[0],
         {"song.kst"},
         {},
         {"song.kst"},
         1,
         "",
         "kstconv: song.kst: its output name song.KST is song.kst on a FAT disk, already there "
         "(-u gives it a name of its own)\n",
         {"song.kst"},
         "",
         true},
        {"a .GUS file",
         tools()[1],
         {"a.wav"},
         {"A.GUS"},
         {"a.wav"},
         1,
         "",
         "PCMPREP: a.wav: its output name a.GUS is A.GUS on a FAT disk, already there (-u gives it "
         "a name of its own)\n",
         {"A.GUS", "a.wav"},
         ""},
        {"the user's own MOD is kept",
         tools()[2],
         {"corpses.KST"},
         {"corpses.mod"},
         {"corpses.KST"},
         1,
         "",
         "kst2mod: corpses.KST: corpses.mod already exists; it is left as it is (-o FILE or -d DIR "
         "writes it elsewhere; -f replaces it)\n",
         {"corpses.KST", "corpses.mod"},
         ""},
        {"-f replaces it under the name it has",
         tools()[2],
         {"corpses.KST"},
         {"corpses.mod"},
         {"-f", "corpses.KST"},
         0,
         "corpses.KST -> corpses.mod\n",
         "",
         {"corpses.KST", "corpses.mod"},
         "corpses.mod"},
        {"-u beside it",
         tools()[2],
         {"corpses.KST"},
         {"corpses.mod"},
         {"-u", "corpses.KST"},
         0,
         "corpses.KST -> corpse~1.MOD\n",
         "",
         {"corpses.KST", "corpses.mod", "corpse~1.MOD"},
         "corpse~1.MOD"},
        {"-o writes the file named, as named",
         tools()[2],
         {"corpses.KST"},
         {"CHECK.MOD"},
         {"-o", "check.mod", "corpses.KST"},
         0,
         "",
         "",
         {"CHECK.MOD", "check.mod", "corpses.KST"},
         "check.mod",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name + ": " + c.what);
        if (c.tells_case && through_runner()) continue;
        temp_dir dir;
        for (const auto& in : c.inputs) make_input(c.t, dir, in);
        for (const auto& t : c.there) {
            std::filesystem::create_directories((dir / t).parent_path());
            write_file(dir / t, {1, 2, 3});
        }
        const run_result r = run(c.t.path, c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(all_names(dir), c.after);
        for (const auto& t : c.there) {
            if (t == c.written) continue;
            EXPECT_EQ(read_file(dir / t), (std::vector<std::uint8_t>{1, 2, 3})) << t;
        }
        if (!c.written.empty()) {
            // What the tool writes of the input in a folder of its own.
            temp_dir alone;
            make_input(c.t, alone, c.inputs[0]);
            ASSERT_EQ(run(c.t.path, {"-q", "-u", c.inputs[0]}, alone.path()).status, 0);
            std::vector<std::uint8_t> want;
            for (const auto& n : all_names(alone))
                if (n != c.inputs[0]) want = read_file(alone / n);
            EXPECT_EQ(read_file(dir / c.written), want);
        }
    }
}

// -u: two songs of one output name and an output there already: every
// output a name of its own, nothing replaced, the renamed ones said.
TEST(Habits, UniqueNamesReplaceNothing) {
    struct unique_case {
        const tool& t;
        std::string a, b, ext; // two inputs whose plain output name is one
    };
    const unique_case cases[] = {
        {tools()[0], "beyond_the_horizon.mod", "beyond_the_sky.mod", ".KST"},
        {tools()[1], "beyond_the_horizon.wav", "beyond_the_sky.wav", ".GUS"},
        {tools()[2], "beyond_the_horizon.KST", "beyond_the_sky.KST", ".MOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name);
        temp_dir dir;
        make_input(c.t, dir, c.a, 1);
        make_input(c.t, dir, c.b, 2);
        write_file(dir / ("BEYOND_T" + c.ext), {1, 2, 3});
        const run_result r = run(c.t.path, {"-u", c.a, "--unique-names", c.b}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& line :
             {c.a + " -> beyond~1" + c.ext + "\n", c.b + " -> beyond~2" + c.ext + "\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        const std::string summary = c.t.name + ": 2 files: 2 converted (2 renamed)\n";
        EXPECT_TRUE(r.out.ends_with(summary)) << r.out;
        EXPECT_EQ(read_file(dir / ("BEYOND_T" + c.ext)), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_NE(read_file(dir / ("beyond~1" + c.ext)), read_file(dir / ("beyond~2" + c.ext)));
        EXPECT_EQ(dir.entries().size(), 5u);
        // A third song: the same name of its own, said to no one.
        const std::string sea = "beyond_the_sea" + c.a.substr(c.a.rfind('.'));
        make_input(c.t, dir, sea, 3);
        const run_result q = run(c.t.path, {"-q", "-u", sea}, dir.path());
        EXPECT_EQ(q.out, "") << "-q says no rename";
        EXPECT_TRUE(std::filesystem::exists(dir / ("beyond~3" + c.ext)));
    }
}

// --dry-run: every file named, read and checked, what would be written and
// refused said, and the folder left byte for byte as it was.
TEST(Habits, DryRunWritesNothing) {
    struct dry_case {
        const tool& t;
        std::string in, out, bad; // a good input, its output, an input refused
        std::vector<std::string> options;
    };
    const dry_case cases[] = {
        {tools()[0], "a.mod", "a.KST", "bad.mod", {}},
        {tools()[0], "a.mod", "a.KST", "bad.mod", {"-j", "4"}},
        {tools()[1], "a.wav", "a.GUS", "bad.wav", {}},
        {tools()[2], "a.KST", "a.MOD", "bad.KST", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name);
        temp_dir dir;
        make_input(c.t, dir, c.in);
        write_file(dir / c.bad, std::vector<std::uint8_t>(20, 0));
        write_file(dir / "old.KST.kept", {9});
        const auto before = contents(dir);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--dry-run", c.in, c.bad, "gone"});
        const run_result r = run(c.t.path, args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.in + ": would write " + c.out + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("converting"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.t.name + ": 3 files: 1 would be converted, 2 refused\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.err.find(c.t.name + ": " + c.bad + ": "), std::string::npos) << r.err;
        EXPECT_EQ(contents(dir), before);
        // As the real call would: an output the user keeps is said so.
        write_file(dir / c.out, {7});
        const run_result n = run(c.t.path, {"--dry-run", "-n", c.in}, dir.path());
        EXPECT_EQ(n.status, 0);
        EXPECT_EQ(n.out, c.in + ": " + c.out + " is there already, kept\n");
        EXPECT_EQ(n.err, "");
        EXPECT_EQ(read_file(dir / c.out), (std::vector<std::uint8_t>{7}));
    }
}

// Each file in out by name, with its inode: a file replaced, even by its
// own bytes, has another.
std::map<std::string, std::pair<std::vector<std::uint8_t>, ino_t>> files_in(const fs::path& out) {
    std::map<std::string, std::pair<std::vector<std::uint8_t>, ino_t>> m;
    for (const auto& e : fs::directory_iterator(out)) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        m[e.path().filename().string()] = {read_file(e.path()), st.st_ino};
    }
    return m;
}

struct writer {
    const tool& t;
    std::string in, out; // the input's and output's extensions
    // A byte of its output that is no part of the song it holds (an order
    // past the song's end, the restart byte), as another version might
    // write it; none where every byte is (a .GUS file).
    std::optional<std::size_t> other_way;
};

const std::vector<writer>& writers() {
    static const std::vector<writer> w = {
        {tools()[0], ".mod", ".KST", 2033 + 255},
        {tools()[1], ".wav", ".GUS", std::nullopt},
        {tools()[2], ".KST", ".MOD", 951},
    };
    return w;
}

// -u run again: every song already in the folder is said up to date and
// nothing is written, however the call goes (-j, --dry-run, -q); songs
// added are written, each one; the same input named again is written once.
TEST(Habits, ACollectionRunAgainWritesOnlyWhatIsNew) {
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.t.name);
        temp_dir dir;
        fs::create_directory(dir / "coll");
        const std::vector<std::string> first = {"beyond_the_horizon", "beyond_the_sky", "song"};
        for (std::size_t i = 0; i < first.size(); ++i)
            make_input(w.t, dir, "coll/" + first[i] + w.in, static_cast<int>(i + 1));
        auto call = [&](std::vector<std::string> opts, const std::vector<std::string>& names) {
            // Ending in "/", the folder is said as given on Windows too,
            // which would join "out" and a name with "\\".
            opts.insert(opts.end(), {"-u", "-d", "out/"});
            for (const auto& n : names) opts.push_back("coll/" + n + w.in);
            return run(w.t.path, opts, dir.path());
        };
        fs::create_directory(dir / "out");
        ASSERT_EQ(call({}, first).status, 0);
        const auto before = files_in(dir / "out");
        ASSERT_EQ(before.size(), 3u);
        const std::string said = "coll/beyond_the_horizon" + w.in + ": up to date as out/beyond_t" +
                                 w.out + "\ncoll/beyond_the_sky" + w.in +
                                 ": up to date as out/beyond~1" + w.out + "\ncoll/song" + w.in +
                                 ": up to date as out/song" + w.out + "\n";
        struct again_case {
            std::vector<std::string> opts;
            std::string out;
        };
        const again_case again[] = {
            {{}, said + w.t.name + ": 3 files: 0 converted, 3 up to date\n"},
            {{"-q"}, ""},
            {{"--dry-run"}, said + w.t.name + ": 3 files: 0 would be converted, 3 up to date\n"},
        };
        for (const auto& a : again) {
            for (const char* jobs : {"1", "4"}) {
                if (w.t.name == "PCMPREP" && jobs[0] == '4') continue; // converts in turn
                auto opts = a.opts;
                if (w.t.name != "PCMPREP") opts.insert(opts.end(), {"-j", jobs});
                SCOPED_TRACE(testing::PrintToString(opts));
                const run_result r = call(opts, first);
                EXPECT_EQ(r.status, 0) << r.err;
                std::string out = r.out;
                for (std::size_t at; (at = out.find("converting")) != std::string::npos;)
                    out.erase(at, out.find('\n', at) + 1 - at);
                if (out.starts_with(w.t.name + " ")) out.erase(0, out.find('\n') + 1); // the banner
                EXPECT_EQ(out, a.out);
                EXPECT_EQ(files_in(dir / "out"), before) << "nothing written";
            }
        }
        // Two songs more, and the first named twice: each new one written once.
        make_input(w.t, dir, "coll/beyond_the_sea" + w.in, 4);
        make_input(w.t, dir, "coll/new" + w.in, 5);
        auto all = first;
        all.insert(all.end(), {"beyond_the_sea", "new", "new"});
        const run_result r = call({}, all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("coll/beyond_the_sea" + w.in + " -> out/beyond~2" + w.out + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("coll/new" + w.in + ": up to date as out/new" + w.out + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(
            r.out.ends_with(w.t.name + ": 6 files: 2 converted (1 renamed), 4 up to date\n"))
            << r.out;
        EXPECT_EQ(files_in(dir / "out").size(), 5u);
        for (const auto& [name, file] : before) EXPECT_EQ(files_in(dir / "out")[name], file);
    }
}

// -u where an output of the same song was written otherwise (by another
// version): it is replaced under its name, said as updated; kst2mod only
// with -f, as it keeps any MOD of that name, and a .GUS file that differs
// is another sample.
TEST(Habits, ASongWrittenOtherwiseIsUpdatedInItsPlace) {
    for (const writer& w : writers()) {
        for (const bool force : {false, true}) {
            if (force && w.t.name != "kst2mod") continue;
            SCOPED_TRACE(w.t.name + (force ? " -f" : ""));
            temp_dir dir;
            make_input(w.t, dir, "a" + w.in, 1);
            make_input(w.t, dir, "b" + w.in, 2);
            ASSERT_EQ(run(w.t.path, {"-q", "-u", "a" + w.in, "b" + w.in}, dir.path()).status, 0);
            const auto made = read_file(dir / ("a" + w.out));
            auto older = made;
            if (w.other_way)
                older[*w.other_way] ^= 1;
            else
                older.back() ^= 1;
            write_file(dir / ("a" + w.out), older);
            std::vector<std::string> args = {"-u", "a" + w.in, "b" + w.in};
            if (force) args.insert(args.begin(), "-f");
            const run_result r = run(w.t.path, args, dir.path());
            EXPECT_EQ(r.status, 0) << r.err;
            if (w.other_way && (w.t.name != "kst2mod" || force)) {
                EXPECT_NE(r.out.find("a" + w.in + ": updated a" + w.out + "\n"), std::string::npos)
                    << r.out;
                EXPECT_TRUE(
                    r.out.ends_with(w.t.name + ": 2 files: 0 converted, 1 up to date, 1 updated\n"))
                    << r.out;
                EXPECT_EQ(read_file(dir / ("a" + w.out)), made);
                EXPECT_EQ(dir.entries().size(), 4u);
            } else {
                EXPECT_NE(r.out.find("a" + w.in + " -> a~1" + w.out + "\n"), std::string::npos)
                    << r.out;
                EXPECT_EQ(read_file(dir / ("a" + w.out)), older) << "kept";
                EXPECT_EQ(read_file(dir / ("a~1" + w.out)), made);
            }
            // A read-only file is never replaced, nor is one with -n.
            write_file(dir / ("c" + w.out), older);
            make_input(w.t, dir, "c" + w.in, 1);
            fs::permissions(dir / ("c" + w.out), fs::perms::owner_write, fs::perm_options::remove);
            const run_result k = run(w.t.path, {"-u", "c" + w.in}, dir.path());
            EXPECT_EQ(k.status, 0) << k.err;
            EXPECT_EQ(read_file(dir / ("c" + w.out)), older);
        }
    }
}

// The refused file's name is given back: a -u name is the same whatever
// refused files share the call, in turn or a few at once.
TEST(Habits, ARefusedFilesNameIsGivenBack) {
    for (const writer& w : writers()) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(w.t.name + " -j " + jobs);
            temp_dir dir;
            // Refused by its step, by its name's folder, and not there.
            write_file(dir / ("sound_COMBAT" + w.in), std::vector<std::uint8_t>(2000, 0x31));
            make_input(w.t, dir, "sound_COMPONT" + w.in, 1);
            std::vector<std::string> args = {"-u", "sound_COMBAT" + w.in, "sound_CONE" + w.in,
                                             "sound_COMPONT" + w.in};
            if (w.t.name != "PCMPREP") args.insert(args.begin(), {"-j", jobs});
            const run_result r = run(w.t.path, args, dir.path());
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(fs::exists(dir / ("sound_CO" + w.out))) << r.out << r.err;
            EXPECT_EQ(r.out.find("~1"), std::string::npos) << r.out;
            EXPECT_EQ(dir.entries().size(), 3u);
        }
    }
}

// Without -u an output replaces the file of its name, as ever; one that
// held another song is said, with its title. A file that holds no song of
// the output's kind, or the same song, and a .GUS file are not.
TEST(Habits, AnotherSongReplacedIsSaid) {
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.t.name);
        temp_dir dir;
        make_input(w.t, dir, "a" + w.in, 1);
        make_input(w.t, dir, "b" + w.in, 2);
        const std::vector<std::string> opts = w.t.name == "kst2mod"
                                                  ? std::vector<std::string>{"-q", "-f"}
                                                  : std::vector<std::string>{"-q"};
        auto convert = [&](const std::string& in) {
            auto args = opts;
            args.push_back(in);
            return run(w.t.path, args, dir.path());
        };
        ASSERT_EQ(convert("a" + w.in).status, 0);
        const auto a = read_file(dir / ("a" + w.out));
        fs::rename(dir / ("b" + w.in), dir / ("a" + w.in));
        // The title kst2mod's MOD keeps of the module, at its first 20 bytes.
        std::string title(a.begin() + (w.out == ".KST" ? 15 : 0),
                          a.begin() + (w.out == ".KST" ? 47 : 20));
        title.erase(title.find_last_not_of(std::string(" \0", 2)) + 1);
        const run_result r = convert("a" + w.in);
        EXPECT_EQ(r.status, 0);
        if (w.other_way)
            EXPECT_EQ(r.err, w.t.name + ": a" + w.in + ": warning: replaces a" + w.out +
                                 ", which held another song (\"" + title + "\"); -u keeps both\n");
        else
            EXPECT_EQ(r.err.find("replaces"), std::string::npos) << r.err;
        EXPECT_NE(read_file(dir / ("a" + w.out)), a) << "replaced all the same";
        // The same song again, and a file that is no song: nothing said.
        auto same = read_file(dir / ("a" + w.out));
        if (w.other_way) same[*w.other_way] ^= 1;
        write_file(dir / ("a" + w.out), same);
        EXPECT_EQ(convert("a" + w.in).err.find("replaces"), std::string::npos);
        write_file(dir / ("a" + w.out), std::vector<std::uint8_t>(3000, 0x20));
        EXPECT_EQ(convert("a" + w.in).err.find("replaces"), std::string::npos);
    }
}

} // namespace
