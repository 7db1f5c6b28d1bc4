// The four tools answer alike: --help gives the banner, the usage line and
// a line per option; --version the banner alone; a call that names no file
// says so with the usage line on standard error, status 2, with -q too.
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

struct tool {
    std::string name, path, usage, no_files;
};

const std::vector<tool>& tools() {
    static const std::vector<tool> t = {
        {"kstconv", program("KST_KSTCONV", KSTCONV_PATH),
         "usage: kstconv [-q] [-d DIR] [-j N] FILE.MOD...\n", "no MOD named"},
        {"PCMPREP", program("KST_PCMPREP", PCMPREP_PATH),
         "usage: PCMPREP [-q] [--raw] [-d DIR] FILE.WAV...\n", "no WAVE file named"},
        {"kst2mod", program("KST_KST2MOD", KST2MOD_PATH),
         "usage: kst2mod [-f] [-q] [-c | -o FILE | -d DIR] FILE.KST...\n", "no module named"},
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

// -n: an output already there is left as it is and said, status 1 for
// that file, and the others convert; kst2mod's -f gives way to it.
TEST(Habits, NoClobberReplacesNothing) {
    struct keep_case {
        const tool& t;
        std::vector<std::string> args;
        const char* input;
        const char* kept; // its output, there already
        const char* other;
    };
    const keep_case cases[] = {
        {tools()[0], {"-n", "a.mod", "b.mod"}, "a.mod", "a.KST", "b.mod"},
        {tools()[1], {"--no-clobber", "a.wav", "b.wav"}, "a.wav", "a.GUS", "b.wav"},
        {tools()[2], {"-n", "-f", "a.KST", "b.KST"}, "a.KST", "a.MOD", "b.KST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name);
        temp_dir dir;
        // Inputs the tools take: a module is a MOD converted, a WAVE a
        // header and bytes.
        if (c.t.name == "kstconv" || c.t.name == "kst2mod") {
            write_file(dir / "m.mod", read_file(EXAMPLES_DIR "/tune.mod"));
            if (c.t.name == "kst2mod") {
                ASSERT_EQ(run(tools()[0].path, {"-q", "m.mod"}, dir.path()).status, 0);
                std::filesystem::rename(dir / "m.KST", dir / c.input);
                std::filesystem::copy_file(dir / c.input, dir / c.other);
                std::filesystem::remove(dir / "m.mod");
            } else {
                std::filesystem::rename(dir / "m.mod", dir / c.input);
                std::filesystem::copy_file(dir / c.input, dir / c.other);
            }
        } else {
            write_file(dir / c.input, read_file(EXAMPLES_DIR "/tone.wav"));
            write_file(dir / c.other, read_file(EXAMPLES_DIR "/tone.wav"));
        }
        write_file(dir / c.kept, {1, 2, 3});
        const run_result r = run(c.t.path, c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.t.name + ": " + c.input + ": " + c.kept +
                             " already exists; it is left as it is\n");
        EXPECT_EQ(read_file(dir / c.kept), (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(dir.entries().size(), 4u) << "the other one converted";
    }
}

// An input each writer takes, under name in dir: a module is the example
// MOD converted, a WAVE the example's. Another song, where song is not 0:
// the MOD's title, or the WAVE's last sample, says which.
void make_input(const tool& t, const temp_dir& dir, const std::string& name, int song = 0) {
    std::vector<std::uint8_t> b =
        read_file(t.name == "PCMPREP" ? EXAMPLES_DIR "/tone.wav" : EXAMPLES_DIR "/tune.mod");
    if (song != 0) b[t.name == "PCMPREP" ? b.size() - 1 : 0] ^= static_cast<std::uint8_t>(song);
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
        // As the real call would: an output the user keeps is refused.
        write_file(dir / c.out, {7});
        const run_result n = run(c.t.path, {"--dry-run", "-n", c.in}, dir.path());
        EXPECT_EQ(n.status, 1);
        EXPECT_EQ(n.err,
                  c.t.name + ": " + c.in + ": " + c.out + " already exists; it is left as it is\n");
        EXPECT_EQ(read_file(dir / c.out), (std::vector<std::uint8_t>{7}));
    }
}

} // namespace
