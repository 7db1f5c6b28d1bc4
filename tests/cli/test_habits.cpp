// The four tools answer alike: --help gives the banner, the usage line and
// a line per option; --version the banner alone; a call that names no file
// says so with the usage line on standard error, status 2, with -q too.
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
