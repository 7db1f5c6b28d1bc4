// Each tool's help, version and no-file answer, byte for byte: the help is
// laid out from the options' table, whose shared lines serve every tool,
// and a word or a column moved there shows here.
#include "banners.h"
#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Runs four command line tools with a help option, a version option or no argument, and compares
// exit status, standard output and standard error with texts held here. The usage strings are
// building blocks: each one ends its tool's no-file error and also stands inside its full help,
// after the banner. A single table pairs every call with its answer, and one loop runs the rows in
// turn. Definition order matters, since strings at namespace scope in one source file are
// initialised from top to bottom and the help texts read the usage strings.
const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string pcmprep = program("KST_PCMPREP", PCMPREP_PATH);
const std::string kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
const std::string kstdump = program("KST_KSTDUMP", KSTDUMP_PATH);

// Each usage line carries its own newline, as both the help text and the error message put it in
// place without adding one.
const std::string kstconv_usage = "usage: kstconv [-nqu] [--dry-run] [--retune] [-j N] [-c | -o FILE | -d DIR] FILE.MOD...\n";
const std::string pcmprep_usage = "usage: PCMPREP [-nqu] [--dry-run] [--raw] [-d DIR] FILE.WAV...\n";
const std::string kst2mod_usage = "usage: kst2mod [-fnqu] [--dry-run] [-j N] [-c | -o FILE | -d DIR] FILE.KST...\n";
const std::string kstdump_usage = "usage: kstdump [--patterns | --json] FILE.KST...\n";

// The raw text begins right after the opening parenthesis, so it follows the usage line with no
// blank line between. The closing parenthesis stands on a line of its own, which gives the help
// its last newline. Descriptions start at column 24: two spaces, the 20 characters of "-d,
// --output-dir=DIR" and two more spaces.
const std::string kstconv_help =
    kstconv_banner + kstconv_usage +
    R"(Turns 4-channel ProTracker MODs (and 15-sample Soundtracker songs) into Kestro
modules (V001): FILE.MOD gives FILE.KST beside it.
  -c, --stdout          write the module of the one MOD named to standard output
  -o, --output=FILE     write the module of the one MOD named to FILE
  -d, --output-dir=DIR  write every module into DIR
  -j, --jobs=N          convert at most N files at once (1 to 64)
  -n, --no-clobber      replace no module that is there already
  -u, --unique-names    give each module a DOS name no other file has
      --dry-run         check every file, say what would be written, write nothing
  -q, --quiet           nothing on standard output, and no notes
      --retune          resample each finetuned sample into tune
  -h, --help            print this help
      --version         print the version
Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong
arguments.
)";

// The --dry-run line is spelled out here as well as for kstconv and kst2mod, so a new wording in
// the tools needs the same edit in all three strings.
const std::string pcmprep_help =
    pcmprep_banner + pcmprep_usage +
    R"(Turns WAVE files into headerless .GUS samples for the GUS tracker: FILE.WAV
gives FILE.GUS beside it.
  -d, --output-dir=DIR  write every .GUS file into DIR
  -n, --no-clobber      replace no .GUS file that is there already
      --raw             the bytes from offset 44 on, whatever the header says
  -u, --unique-names    give each .GUS file a DOS name no other file has
      --dry-run         check every file, say what would be written, write nothing
  -q, --quiet           nothing on standard output, and no notes
  -h, --help            print this help
      --version         print the version
Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong
arguments.
)";

// The -n and -q lines differ from kstconv's: -n has to say that it wins over -f, and -q makes no
// mention of notes.
const std::string kst2mod_help =
    kst2mod_banner + kst2mod_usage +
    R"(Turns Kestro modules (V001) back into 4-channel ProTracker MODs: FILE.KST
gives FILE.MOD beside it. An existing file is left alone unless -f is given.
  -c, --stdout          write the MOD of the one module named to standard output
  -o, --output=FILE     write the MOD of the one module named to FILE
  -d, --output-dir=DIR  write every MOD into DIR
  -f, --force           replace an existing output
  -n, --no-clobber      replace none, even with -f
  -j, --jobs=N          turn at most N modules back at once (1 to 64)
  -u, --unique-names    give each MOD a DOS name no other file has
      --dry-run         check every file, say what would be written, write nothing
  -q, --quiet           nothing on standard output
  -h, --help            print this help
      --version         print the version
Exit status: 0 all written, 1 any refused or unreadable or unwritten, 2 wrong
arguments.
)";

// No short letters are listed here, so the options start at column 2 and their descriptions at
// column 14.
const std::string kstdump_help =
    kstdump_banner + kstdump_usage +
    R"(Shows Kestro modules (V001), each in turn: title, orders, instruments, the card's
sample memory and the track area, and checks that each module is well formed.
  --patterns  also print every pattern as a 64-row, 4-channel grid
  --json      print everything, with every track's events, as one JSON document;
              for several, one array; a file not shown gives its name and why
  --help      print this help
  --version   print the version
Exit status: 0 all well formed, 1 any malformed or unreadable, 2 wrong arguments.
)";

// Text that was asked for is expected on standard output with status 0; a call without files gets
// status 2, with its message and usage on standard error. The other stream must be empty in each
// case.
TEST(Help, EachToolSaysItsTextsByteForByte) {
    struct ask {
        // A reference to one of the program strings above, which outlive the table.
        const std::string& path;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The -h rows expect the very string of the --help rows, so the two spellings cannot drift
    // apart.
    const ask asks[] = {
        {kstconv, {"--help"}, 0, kstconv_help, ""},
        {kstconv, {"-h"}, 0, kstconv_help, ""},
        {kstconv, {"--version"}, 0, kstconv_banner, ""},
        {kstconv, {}, 2, "", "kstconv: no MOD named\n" + kstconv_usage},
        {pcmprep, {"--help"}, 0, pcmprep_help, ""},
        {pcmprep, {"--version"}, 0, pcmprep_banner, ""},
        {pcmprep, {}, 2, "", "PCMPREP: no WAVE file named\n" + pcmprep_usage},
        {kst2mod, {"--help"}, 0, kst2mod_help, ""},
        {kst2mod, {"--version"}, 0, kst2mod_banner, ""},
        {kst2mod, {}, 2, "", "kst2mod: no module named\n" + kst2mod_usage},
        {kstdump, {"--help"}, 0, kstdump_help, ""},
        {kstdump, {"-h"}, 0, kstdump_help, ""},
        {kstdump, {"--version"}, 0, kstdump_banner, ""},
        {kstdump, {}, 2, "", "kstdump: no module named\n" + kstdump_usage},
    };
    for (const ask& a : asks) {
        // Only a label for failure messages: the arguments are joined by spaces without quoting,
        // and a row with no arguments shows the bare path.
        std::string call = a.path;
        for (const auto& s : a.args) call += " " + s;
        SCOPED_TRACE(call);
        // Made anew for each row, so that no call meets files left by the one before.
        temp_dir dir;
        const run_result r = run(a.path, a.args, dir.path());
        // EXPECT rather than ASSERT, so a wrong status still lets both streams be compared and the
        // remaining rows run.
        EXPECT_EQ(r.status, a.status);
        EXPECT_EQ(r.out, a.out);
        EXPECT_EQ(r.err, a.err);
    }
}

} // namespace
