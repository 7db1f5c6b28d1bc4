// Each DOS program's help, version and no-file answer in DOSBox, byte for
// byte: the help is laid out from the same tables as the host's, with the
// DOS lines shared by every program, and a word or a column moved there
// shows here.
#include "banners.h"
#include "dosbox.h"
#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

// A usage line is expected in two places: within the help, on stdout with status 0, and after the
// complaint about a missing file name, on stderr with status 2. It carries its own newline, so the
// texts around it join without a separator.
const std::string kstconv_usage = "usage: KSTCONV [/RETUNE] FILE.MOD [FOLDER]\n";
const std::string pcmprep_usage = "usage: PCMPREP [/RAW] FILE.WAV [FOLDER]\n";
const std::string kst2mod_usage = "usage: KST2MOD FILE.KST [FOLDER]\n";
const std::string kstdump_usage = "usage: KSTDUMP [/PATTERNS | /JSON] FILE.KST\n";

// The raw string begins right after the opening parenthesis, so the two spaces before FILE.MOD and
// the newline before the closing one are part of the expected text. Reindenting these lines
// changes what the test asks for.
const std::string kstconv_help = kstconv_banner + kstconv_usage +
                                 R"(  FILE.MOD  the MOD, or the MODs a pattern such as *.MOD matches
  FOLDER    the folder the modules go into; without it, beside each MOD
  /RETUNE   resample each finetuned sample into tune
  /U        a name of its own for each output, no file replaced
  /DRYRUN   check every file, say what would be written, write nothing
  /?        this help
)";

const std::string pcmprep_help =
    pcmprep_banner + pcmprep_usage +
    R"(  FILE.WAV  the WAVE file, or the files a pattern such as *.WAV matches
  FOLDER    the folder the .GUS files go into; without it, beside each file
  /RAW      the bytes from offset 44 on, whatever the header says
  /U        a name of its own for each output, no file replaced
  /DRYRUN   check every file, say what would be written, write nothing
  /?        this help
)";

const std::string kst2mod_help =
    kst2mod_banner + kst2mod_usage +
    R"(  FILE.KST  the module, or the modules a pattern such as *.KST matches
  FOLDER    the folder the MODs go into; without it, beside each module
            (a MOD already there is never replaced: it may be your own)
  /U        a name of its own for each output, no file replaced
  /DRYRUN   check every file, say what would be written, write nothing
  /?        this help
)";

// The descriptions start one column further right than in the other three helps: /PATTERNS has
// nine characters, where the longest word there, such as FILE.MOD, has eight.
const std::string kstdump_help =
    kstdump_banner + kstdump_usage +
    R"(  FILE.KST   the module, or the modules a pattern such as *.KST matches
  /PATTERNS  also print every pattern as a 64-row, 4-channel grid
  /JSON      print everything, with every track's events, as one JSON
             document; for a pattern, each module's in turn
  /?         this help
)";

TEST(HelpDos, EachProgramSaysItsTextsByteForByte) {
    // An empty reason means the test can run. Otherwise it is skipped, or fails where DOSBox is
    // required, so that a missing emulator cannot pass for a success there.
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    struct ask {
        const char* exe;
        std::vector<std::string> args;
        int status;
        std::string out; // with LF, which DOS writes as CR LF
        // Empty by default, so the help and version rows also check that nothing reaches stderr.
        std::string err = {};
    };
    const ask asks[] = {
        {"KSTCONV.EXE", {"/?"}, 0, kstconv_help},
        {"KSTCONV.EXE", {"/VERSION"}, 0, kstconv_banner},
        {"KSTCONV.EXE", {}, 2, "", "kstconv: no MOD named\n" + kstconv_usage},
        {"PCMPREP.EXE", {"/?"}, 0, pcmprep_help},
        {"PCMPREP.EXE", {"/VERSION"}, 0, pcmprep_banner},
        {"PCMPREP.EXE", {}, 2, "", "PCMPREP: no WAVE file named\n" + pcmprep_usage},
        {"KST2MOD.EXE", {"/?"}, 0, kst2mod_help},
        {"KST2MOD.EXE", {"/VERSION"}, 0, kst2mod_banner},
        {"KST2MOD.EXE", {}, 2, "", "kst2mod: no module named\n" + kst2mod_usage},
        {"KSTDUMP.EXE", {"/?"}, 0, kstdump_help},
        {"KSTDUMP.EXE", {"/VERSION"}, 0, kstdump_banner},
        {"KSTDUMP.EXE", {}, 2, "", "kstdump: no module named\n" + kstdump_usage},
    };
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    // Every call is added before the single run(), and the results are read back by position:
    // results[i] must belong to asks[i], so both loops keep the table's order.
    for (const ask& a : asks) dos.add(a.exe, a.args);
    const std::vector<dostest::dos_result> results = dos.run();
    for (std::size_t i = 0; i < std::size(asks); ++i) {
        const ask& a = asks[i];
        std::string call = a.exe;
        for (const auto& s : a.args) call += " " + s;
        // Names the call in a failure, for example "KSTCONV.EXE /?"; without arguments it is the
        // program name alone.
        SCOPED_TRACE(call);
        EXPECT_EQ(results[i].status, a.status);
        // Only the expected text is converted. The program's output is compared as it came, so a
        // bare LF from DOS fails too.
        EXPECT_EQ(results[i].out, dostest::crlf(a.out));
        EXPECT_EQ(results[i].err, dostest::crlf(a.err));
    }
}

} // namespace
