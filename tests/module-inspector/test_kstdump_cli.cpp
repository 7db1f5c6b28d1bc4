// Runs the built kstdump on files in a temporary folder. KST_KSTDUMP names
// another binary, KST_RUNNER a command to run it under (an emulator, a
// memory checker).
#include "fixture.h"
#include "jsonread.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<fixture::u8>;

// Worked out once, before the tests start, and shared by them all.
const std::string kstdump = program("KST_KSTDUMP", KST_KSTDUMP_DEFAULT);

class Kstdump : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "dir");
        const bytes good = fixture::convert(fixture::small_mod());
        write_file(dir_ / "good.KST", good);
        write_file(dir_ / "-x.KST", good);
        write_file(dir_ / "c\x1b.KST", good);
        write_file(dir_ / "m\xc3\xbcsik \xe2\x99\xab.KST", good);
        bytes bad = good;
        bad[47] = 1;
        write_file(dir_ / "bad.KST", bad);
        write_file(dir_ / "empty.KST", {});
    }

    // Runs in the test folder, so cases name files without a path and the messages can be compared
    // as they stand. Each element of args is one argument: a name with a space needs no quotes.
    run_result dump(const std::vector<std::string>& args, const run_options& o = {}) {
        return run(kstdump, args, dir_.path(), o);
    }

    temp_dir dir_;
};

TEST_F(Kstdump, StatusesAndMessages) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out; // a part of stdout
        const char* err; // a part of stderr
    } cases[] = {
        {{}, 2, "", "usage: kstdump"},
        {{"--help"}, 0, "usage: kstdump", ""},
        {{"-h"}, 0, "--patterns", ""},
        {{"--version"}, 0, "kstdump ", ""},
        {{"--frobnicate", "good.KST"}, 2, "", "unknown option --frobnicate"},
        {{"--json", "--patterns", "good.KST"}, 2, "", "do not go together"},
        {{"--json"}, 2, "", "no module named"},
        {{"good.KST"}, 0, "magic     JOV_Kestro_V001\n", ""},
        {{"--patterns", "good.KST"}, 0, "pattern 1 (played at order 1)\n", ""},
        {{"good.KST", "--patterns"}, 0, "sample memory\n", ""},
        {{"--json", "good.KST"}, 0, "\"magic\": \"JOV_Kestro_V001\"", ""},
        {{"--", "-x.KST"}, 0, "file      -x.KST\n", ""},
        {{"c\x1b.KST"}, 0, "file      'c\\033.KST'\n", ""},
        {{"m\xc3\xbcsik \xe2\x99\xab.KST"}, 0, "file      m\xc3\xbcsik \xe2\x99\xab.KST\n", ""},
        {{"n\xc3\xb6ne \xe2\x99\xab.KST"},
         1,
         "",
         "kstdump: n\xc3\xb6ne \xe2\x99\xab.KST: No such file"},
        {{"bad.KST"},
         1,
         "",
         "kstdump: bad.KST: malformed at offset 47: the byte after the title is 1, not 0\n"},
        {{"--json", "bad.KST"},
         1,
         "{\"file\": \"bad.KST\", \"error\": \"malformed at offset 47",
         "malformed at offset 47"},
        {{"empty.KST"}, 1, "", "kstdump: empty.KST: malformed at offset 0: not a module"},
        {{"none.KST"}, 1, "", "kstdump: none.KST: No such file or directory\n"},
        {{"dir"}, 1, "", "kstdump: dir: is a folder\n"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        // Windows names hold no control bytes.
        if (through_runner() && what.find('\x1b') != std::string::npos) continue;
        SCOPED_TRACE(what);
        const run_result r = dump(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        } else if (!*c.out) {
            EXPECT_EQ(r.out, "");
        }
        // Failures with the module are one line for the user, usage errors
        // add the usage line.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// Several modules: each reported in turn, a failure says why and the others
// are still shown. Expected stdout is built from single calls: "@name" is
// stdout of kstdump with the options and that one module, "~name" the same
// without its last newline (an item of the JSON array), anything else is
// taken as it stands.
TEST_F(Kstdump, SeveralModules) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> files;
        int status;
        std::vector<std::string> out;
        std::string err;
    } cases[] = {
        {{}, {"good.KST", "-x.KST"}, 0, {"@good.KST", "\n", "@-x.KST"}, ""},
        {{},
         {"good.KST", "bad.KST", "none.KST", "-x.KST"},
         1,
         {"@good.KST", "\n", "@-x.KST"},
         "kstdump: bad.KST: malformed at offset 47: the byte after the title is 1, not 0\n"
         "kstdump: none.KST: No such file or directory\n"},
        {{"--patterns"}, {"good.KST", "good.KST"}, 0, {"@good.KST", "\n", "@good.KST"}, ""},
        {{"--json"},
         {"good.KST", "-x.KST"},
         0,
         {"[\n", "~good.KST", ",\n", "~-x.KST", "\n]\n"},
         ""},
        {{"--json"},
         {"bad.KST", "good.KST", "dir"},
         1,
         {"[\n",
          "{\"file\": \"bad.KST\", \"error\": \"malformed at offset 47: the byte after the title "
          "is 1, not 0\"},\n",
          "~good.KST", ",\n", "{\"file\": \"dir\", \"error\": \"is a folder\"}\n]\n"},
         "kstdump: bad.KST: malformed at offset 47: the byte after the title is 1, not 0\n"
         "kstdump: dir: is a folder\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("--");
        args.insert(args.end(), c.files.begin(), c.files.end());
        std::string what;
        for (const auto& a : args) what += a + " ";
        SCOPED_TRACE(what);
        std::string want;
        for (const auto& part : c.out) {
            if (part.size() < 2 || (part[0] != '@' && part[0] != '~')) {
                want += part;
                continue;
            }
            std::vector<std::string> one = c.options;
            one.push_back("--");
            one.push_back(part.substr(1));
            std::string alone = dump(one).out;
            ASSERT_FALSE(alone.empty());
            if (part[0] == '~') alone.pop_back();
            want += alone;
        }
        const run_result r = dump(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, want);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        }
    }
}

// --json over every kind of file, named with any bytes: one document a JSON
// reader takes, an element for each file that names it, and for a file not
// shown the reason said of it on standard error.
TEST_F(Kstdump, JsonOfEveryKindOfFileParses) {
    const bytes good = read_file(dir_ / "good.KST");
    bytes packed = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    packed.resize(200, 0x55);
    write_file(dir_ / "packed.KST", packed);
    write_file(dir_ / "song.mod", fixture::small_mod());
    const std::string text = "just some words\n";
    write_file(dir_ / "notes.txt", bytes(text.begin(), text.end()));
    // Names no JSON text may hold raw: a newline, a quote, a backslash, an
    // escape byte and a byte of no UTF-8 character; Windows names hold none
    // of them but the quote and the backslash.
    const bool odd_names = !through_runner();
    if (odd_names) {
        write_file(dir_ / "a\nb \"q\" \\.KST", good);
        write_file(dir_ / "e\x1b\xff.KST", read_file(dir_ / "bad.KST"));
    }
    struct named {
        std::string file;
        std::string shown; // on standard error; empty for a module shown
    };
    const named every[] = {
        {"good.KST", ""},
        {"bad.KST", "bad.KST"},
        {"packed.KST", "packed.KST"},
        {"song.mod", "song.mod"},
        {"notes.txt", "notes.txt"},
        {"empty.KST", "empty.KST"},
        {"a\nb \"q\" \\.KST", ""},
        {"e\x1b\xff.KST", "'e\\033\xff.KST'"},
        {"m\xc3\xbcsik \xe2\x99\xab.KST", ""},
        {"none.KST", "none.KST"},
        {"dir", "dir"},
    };
    std::vector<named> files;
    for (const auto& f : every)
        if (odd_names || f.file.find_first_of("\n\x1b") == std::string::npos) files.push_back(f);
    std::vector<std::string> args = {"--json", "--"};
    for (const auto& f : files) args.push_back(f.file);
    const run_result all = dump(args);
    EXPECT_EQ(all.status, 1);
    jsonread::value doc;
    ASSERT_NO_THROW(doc = jsonread::parser(all.out).document()) << all.out;
    ASSERT_EQ(doc.size(), std::size(files));

    // The reasons said, in the order of the files.
    std::vector<std::string> reasons;
    std::size_t from = 0;
    for (const auto& f : files) {
        if (f.shown.empty()) continue;
        const std::string head = "kstdump: " + f.shown + ": ";
        ASSERT_EQ(all.err.compare(from, head.size(), head), 0) << all.err.substr(from);
        const std::size_t end = all.err.find('\n', from);
        ASSERT_NE(end, std::string::npos);
        reasons.push_back(all.err.substr(from + head.size(), end - from - head.size()));
        from = end + 1;
    }
    EXPECT_EQ(from, all.err.size()) << all.err;

    std::size_t r = 0;
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const auto& f = files[i];
        SCOPED_TRACE(f.file);
        const jsonread::value& e = doc[i];
        EXPECT_EQ(e["file"].str(), f.file);
        if (f.shown.empty()) {
            EXPECT_EQ(e["magic"].str(), "JOV_Kestro_V001");
            EXPECT_EQ(e["instruments"].size(), 31u);
            continue;
        }
        const auto& keys = std::get<std::map<std::string, jsonread::value>>(e.v);
        EXPECT_EQ(keys.size(), 2u);
        EXPECT_EQ(e["error"].str(), reasons.at(r));
        ++r;

        // Alone, the same object is the whole document, its reason said too.
        const run_result one = dump({"--json", "--", f.file});
        EXPECT_EQ(one.status, 1);
        jsonread::value alone;
        ASSERT_NO_THROW(alone = jsonread::parser(one.out).document()) << one.out;
        EXPECT_EQ(alone["file"].str(), f.file);
        EXPECT_EQ(alone["error"].str(), reasons.at(r - 1));
        EXPECT_EQ(one.err, "kstdump: " + f.shown + ": " + reasons.at(r - 1) + "\n");
    }
    // JSON is UTF-8 text: a byte of no character is never written raw.
    EXPECT_EQ(all.out.find('\xff'), std::string::npos);
}

// One module keeps the single JSON document that scripts read.
TEST_F(Kstdump, OneModuleIsOneJsonObject) {
    const run_result r = dump({"--json", "good.KST"});
    EXPECT_EQ(r.status, 0);
    // rfind() with position 0 can match only at the start, so this tests for a prefix. Output for
    // several modules starts with "[\n" instead.
    EXPECT_EQ(r.out.rfind("{\n", 0), 0u) << r.out.substr(0, 20);
    // With fewer than two characters the subtraction wraps around, and substr() throws, which
    // fails the test too.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST_F(Kstdump, AcceptsTheBundledSong) {
    const bytes mod = read_file(KST_EXAMPLES "/tune.mod");
    // Stops here if there is no song to convert, before the program is blamed for it.
    ASSERT_FALSE(mod.empty());
    write_file(dir_ / "tune.KST", fixture::convert(mod));
    for (const char* mode : {"", "--patterns", "--json"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args;
        // The empty mode must add nothing: there is no shell to drop it, and an empty argument
        // would count as a file name.
        if (*mode) args.push_back(mode);
        args.push_back("tune.KST");
        const run_result r = dump(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Kstdump, ReportsAFailedWrite) {
    // The device exists on Linux but not on every system, and without it there is no simple way to
    // make a write fail.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    run_options to_full;
    // Writes to this device fail as on a full disk. The module itself is good, so status 1 can
    // come only from the output.
    to_full.stdout_to = "/dev/full";
    const run_result r = dump({"good.KST"}, to_full);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kstdump: cannot write the output"), std::string::npos) << r.err;
}

} // namespace
