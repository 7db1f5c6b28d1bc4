// Runs the built kstdump on files in a temporary folder. KST_KSTDUMP names
// another binary, KST_RUNNER a command to run it under (an emulator, a
// memory checker).
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<fixture::u8>;

// An empty variable counts as unset, so KST_RUNNER= runs the binary directly.
std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Gives an empty string when the file cannot be opened, so a missing "out" or "err" looks like no
// output.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void spill(const fs::path& p, const bytes& d) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
}

struct result {
    // Stays -1 unless the shell exits normally, so it can match no expected status.
    int status = -1;
    std::string out, err;
};

class Kstdump : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep the folders of tests running side by side apart.
        dir_ = fs::temp_directory_path() /
               ("kstdump-cli-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder under the same process id.
        fs::remove_all(dir_);
        // Creates the parent as well; "dir" itself serves the case of a folder given as the
        // module.
        fs::create_directories(dir_ / "dir");
        const bytes good = fixture::convert(fixture::small_mod());
        spill(dir_ / "good.KST", good);
        spill(dir_ / "-x.KST", good);
        spill(dir_ / "m\xc3\xbcsik \xe2\x99\xab.KST", good);
        bytes bad = good;
        // Offset 47 is the byte after the title, which has to be 0; the expected message quotes
        // both the offset and the value.
        bad[47] = 1;
        spill(dir_ / "bad.KST", bad);
        spill(dir_ / "empty.KST", {});
    }
    void TearDown() override { fs::remove_all(dir_); }

    // args go to the shell as written; stdout goes to `to` if given.
    result run(const std::string& args, const std::string& to = "") {
        // The cd lets the cases use bare file names and keeps the folder out of the messages, but
        // a relative path in KST_KSTDUMP is then looked up from the test folder. The runner goes
        // in unquoted so that it can carry arguments of its own. The folder and the binary stand
        // in single quotes, so neither path may contain one.
        const std::string cmd = "cd '" + dir_.string() + "' && " + env("KST_RUNNER", "") + " '" +
                                env("KST_KSTDUMP", KST_KSTDUMP_DEFAULT) + "' " + args + " >" +
                                (to.empty() ? "out" : to) + " 2>err";
        const int raw = std::system(cmd.c_str());
        result r;
        // system() returns a wait status, not an exit code: an exit with 2 has to be unpacked
        // before it compares equal to 2.
        if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
        if (to.empty()) r.out = slurp(dir_ / "out");
        r.err = slurp(dir_ / "err");
        return r;
    }

    fs::path dir_;
};

TEST_F(Kstdump, StatusesAndMessages) {
    const struct {
        // Names with a space carry their own single quotes, or the shell would split them into two
        // arguments.
        const char* args;
        int status;
        const char* out; // a part of stdout
        const char* err; // a part of stderr
    } cases[] = {
        {"", 2, "", "usage: kstdump"},
        {"--help", 0, "usage: kstdump", ""},
        {"-h", 0, "--patterns", ""},
        {"--version", 0, "kstdump ", ""},
        {"good.KST good.KST", 2, "", "one module at a time"},
        {"--frobnicate good.KST", 2, "", "unknown option --frobnicate"},
        {"--json --patterns good.KST", 2, "", "do not go together"},
        {"--json", 2, "", "no module named"},
        {"good.KST", 0, "magic     JOV_Kestro_V001\n", ""},
        {"--patterns good.KST", 0, "pattern 1 (played at order 1)\n", ""},
        {"good.KST --patterns", 0, "sample memory\n", ""},
        {"--json good.KST", 0, "\"magic\": \"JOV_Kestro_V001\"", ""},
        {"-- -x.KST", 0, "file      -x.KST\n", ""},
        {"'m\xc3\xbcsik \xe2\x99\xab.KST'", 0, "file      m\xc3\xbcsik \xe2\x99\xab.KST\n", ""},
        {"'n\xc3\xb6ne \xe2\x99\xab.KST'", 1, "",
         "kstdump: n\xc3\xb6ne \xe2\x99\xab.KST: No such file"},
        {"bad.KST", 1, "",
         "kstdump: bad.KST: malformed at offset 47: the byte after the title is 1, not 0\n"},
        {"--json bad.KST", 1, "", "malformed at offset 47"},
        {"empty.KST", 1, "", "kstdump: empty.KST: malformed at offset 0: not a module"},
        {"none.KST", 1, "", "kstdump: none.KST: No such file or directory\n"},
        {"dir", 1, "", "kstdump: dir: Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        // An empty expected part is found in any text and so checks nothing; the checks that
        // follow see to it that the other stream is really empty.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
        }
        // Failures with the module are one line for the user, usage errors
        // add the usage line.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

TEST_F(Kstdump, AcceptsTheBundledSong) {
    std::ifstream f(KST_EXAMPLES "/tune.mod", std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const bytes mod((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A song that cannot be opened reads as empty, so this stops the test before it converts
    // nothing.
    ASSERT_FALSE(mod.empty());
    spill(dir_ / "tune.KST", fixture::convert(mod));
    for (const char* mode : {"", "--patterns", "--json"}) {
        SCOPED_TRACE(mode);
        const result r = run(std::string(mode) + " tune.KST");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Kstdump, ReportsAFailedWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // /dev/full can be opened but fails writes as a full disk would. Buffered output may meet that
    // error only when it is flushed, so success cannot be reported before then.
    const result r = run("good.KST", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kstdump: cannot write the output"), std::string::npos) << r.err;
}

} // namespace
