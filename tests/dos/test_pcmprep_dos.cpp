// PCMPREP.EXE in DOSBox against the host's PCMPREP: for each case the same
// files in two folders, one run of each, then the same status, stdout and
// stderr, and the same files left, byte for byte.
#include "dosbox.h"
#include "run.h"
#include "unpack.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace wavetest;

const std::string host_pcmprep = program("KST_PCMPREP", PCMPREP_PATH);
// Expected only in cases marked dos_only, where it follows the banner.
const std::string usage = "usage: PCMPREP [/RAW] FILE.WAV [FOLDER]\n";

// Gives a WAVE file whose header states data_size and is followed by exactly that many noise
// bytes; wave(0) is the header alone. Another seed is passed where files should differ, as with
// A.WAV and B.WAV in the pattern case.
std::vector<u8> wave(std::size_t data_size, std::uint32_t seed = 1) {
    std::vector<u8> f = wave_header(data_size);
    std::vector<u8> d = noise(data_size, seed);
    f.insert(f.end(), d.begin(), d.end());
    return f;
}

// One row of the table. Stderr has no field for the common case, since there the host's own text
// is the measure; dos_err serves only rows with dos_only set. Fields are filled by position, so a
// row that needs a late one must give those before it, if only as {}.
struct pcm_case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::vector<u8>>> files; // '/'-separated names
    int status;
    // Written with plain LF, for both programs: the host must print it as it stands, DOS with CR
    // LF.
    std::string out;                         // "@" stands for the banner line
    // Empty means the host gets args. It also holds the matching names where DOS gets a wildcard,
    // and "-d OUT" where DOS takes the output folder as a second name.
    std::vector<std::string> host_args = {}; // where DOS spells the name its own way
    // The usage line and the output folder are DOS's own: there the host
    // takes several files and names itself otherwise.
    bool dos_only = false;
    std::string dos_err = ""; // stderr of a DOS-only case
};

TEST(PcmprepDos, AgreesWithTheHostBuild) {
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const std::string converted = "@converting...\n";
    const pcm_case cases[] = {
        {"no argument", {}, {}, 2, "", {}, true, "PCMPREP: no WAVE file named\n" + usage},
        {"an output folder that is a file",
         {"A.WAV", "B.WAV"},
         {{"A.WAV", wave(10)}, {"B.WAV", wave(10)}},
         2,
         "",
         {},
         true,
         "PCMPREP: B.WAV: Not a directory\n"},
        {"three arguments",
         {"A.WAV", "B", "C"},
         {{"A.WAV", wave(10)}},
         2,
         "",
         {},
         true,
         "PCMPREP: C: one name too many for the usage line\n" + usage},
        {"--version", {"--version"}, {}, 0, "@"},
        {"missing file", {"GONE.WAV"}, {}, 1, "File not found !\n"},
        {"empty file", {"E.WAV"}, {{"E.WAV", {}}}, 1, ""},
        {"one byte short of the header", {"S.WAV"}, {{"S.WAV", noise(43)}}, 1, ""},
        {"header only", {"H.WAV"}, {{"H.WAV", wave(0)}}, 0, converted},
        {"one data byte", {"O.WAV"}, {{"O.WAV", wave(1)}}, 0, converted},
        {"two data bytes", {"T.WAV"}, {{"T.WAV", wave(2)}}, 0, converted},
        {"a block less one", {"B.WAV"}, {{"B.WAV", wave(1023)}}, 0, converted},
        {"one whole block", {"B.WAV"}, {{"B.WAV", wave(1024)}}, 0, converted},
        {"a block and one", {"B.WAV"}, {{"B.WAV", wave(1025)}}, 0, converted},
        // Offsets past 64 KiB need the seek's high word.
        {"just past 64 KiB", {"K.WAV"}, {{"K.WAV", wave(65536 + 3, 2)}}, 0, converted},
        {"200 KiB, odd", {"BIG.WAV"}, {{"BIG.WAV", wave(200 * 1024 + 1, 3)}}, 0, converted},
        {"an older output replaced",
         {"R.WAV"},
         {{"R.WAV", wave(3000, 4)}, {"R.GUS", noise(5000, 5)}},
         0,
         converted},
        {"output name taken by a folder",
         {"F.WAV"},
         {{"F.WAV", wave(100)}, {"F.GUS/KEEP.TXT", noise(10)}},
         1,
         converted},
        {"output name is the input", {"X.GUS"}, {{"X.GUS", wave(100)}}, 1, ""},
        {"a folder as input", {"D.WAV"}, {{"D.WAV/KEEP.TXT", noise(3)}}, 1, ""},
        {"a pattern that matches nothing",
         {"*.WAV"},
         {{"A.GUS", noise(3)}},
         1,
         "File not found !\n"},
        {"a pattern that matches two",
         {"?.WAV"},
         {{"A.WAV", wave(300, 7)}, {"B.WAV", wave(301, 8)}, {"AB.WAV", wave(30)}},
         0,
         "@converting...\nconverting...\nPCMPREP: 2 files: 2 converted\n",
         {"A.WAV", "B.WAV"}},
        // The MOD is no WAVE file and the .GUS file is itself: neither
        // makes noise of the good .GUS file.
        {"*.* beside a MOD and a .GUS file",
         {"*.*"},
         {{"DRUMS.GUS", noise(300, 9)},
          {"DRUMS.MOD", noise(2000, 10)},
          {"DRUMS.WAV", wave(300, 11)}},
         1,
         converted + "PCMPREP: 3 files: 1 converted, 1 refused, 1 name taken\n",
         {"DRUMS.GUS", "DRUMS.MOD", "DRUMS.WAV"}},
        {"a gzip'd WAVE file",
         {"G.WAV"},
         {{"G.WAV",
           [] {
               auto f = wave(300, 12);
               f[0] = 0x1F, f[1] = 0x8B, f[2] = 0x08;
               return f;
           }()}},
         1,
         "",
         {},
         // A host that reads archives tries to unpack it first.
         host::reads_archives(),
         "PCMPREP: G.WAV: it is a gzip file; unpack it first\n"},
        {"no extension", {"NOEXT"}, {{"NOEXT", wave(100)}}, 0, converted},
        // The folder's '.' does not end the name, and the output lands in it.
        {"in a folder",
         {"SND.1\\A.WAV"},
         {{"SND.1/A.WAV", wave(777)}},
         0,
         converted,
         {"SND.1/A.WAV"}},
        // The probe's warnings, as the host words them.
        {"8-bit stereo",
         {"ST8.WAV"},
         {{"ST8.WAV", riff().fmt(1, 2, 8).data(noise(300)).bytes()}},
         0,
         converted},
        // --raw: the old transform of the bytes, with its warnings.
        {"--raw, 8-bit stereo",
         {"--raw", "ST8.WAV"},
         {{"ST8.WAV", riff().fmt(1, 2, 8).data(noise(300)).bytes()}},
         0,
         converted},
        {"/RAW, as DOS takes options",
         {"/raw", "ST8.WAV"},
         {{"ST8.WAV", riff().fmt(1, 2, 8).data(noise(300)).bytes()}},
         0,
         converted,
         {"--raw", "ST8.WAV"}},
        {"--raw and an output folder",
         {"--raw", "R.WAV", "OUT"},
         {{"R.WAV", riff().fmt(3, 1, 32).chunk("LIST", 26).data(noise(400)).bytes()},
          {"OUT/KEEP.TXT", noise(3)}},
         0,
         converted,
         {"--raw", "-d", "OUT", "R.WAV"}},
        {"float, behind a LIST chunk",
         {"FL.WAV"},
         {{"FL.WAV", riff().fmt(3, 1, 32).chunk("LIST", 26).data(noise(400)).bytes()}},
         0,
         converted},
        {"extensible 24-bit, a chunk behind the data",
         {"EX.WAV"},
         {{"EX.WAV", riff().fmt(0xFFFE, 1, 24, 1).data(noise(600)).chunk("cue ", 28).bytes()}},
         0,
         converted},
        {"not a WAVE", {"NW.WAV"}, {{"NW.WAV", noise(500, 6)}}, 1, ""},
        {"/RAW, not a WAVE",
         {"/RAW", "NW.WAV"},
         {{"NW.WAV", noise(500, 6)}},
         0,
         converted,
         {"--raw", "NW.WAV"}},
        // Every form the decoder takes, each over several blocks, and the
        // refusals, as the host converts and words them.
        {"8-bit mono, past 64 KiB of output",
         {"M8.WAV"},
         {{"M8.WAV", riff().fmt(1, 1, 8).data(noise(40001, 9)).bytes()}},
         0,
         converted},
        {"16-bit stereo, a chunk behind",
         {"S16.WAV"},
         {{"S16.WAV", riff().fmt(1, 2, 16).data(noise(9000, 10)).chunk("LIST", 30).bytes()}},
         0,
         converted},
        {"16-bit mono behind a LIST chunk",
         {"LM.WAV"},
         {{"LM.WAV", riff().fmt(1, 1, 16).chunk("LIST", 26).data(noise(5001, 11)).bytes()}},
         0,
         converted},
        {"32-bit, 6 channels",
         {"I32.WAV"},
         {{"I32.WAV", riff().fmt(1, 6, 32).data(noise(6000, 12)).bytes()}},
         0,
         converted},
        {"float 64 stereo",
         {"F64.WAV"},
         {{"F64.WAV", riff().fmt(3, 2, 64).data(noise(4096, 13)).bytes()}},
         0,
         converted},
        {"mu-law",
         {"MU.WAV"},
         {{"MU.WAV", riff().fmt(7, 1, 8).data(noise(3000, 14)).bytes()}},
         0,
         converted},
        {"A-law stereo, extensible",
         {"AL.WAV"},
         {{"AL.WAV", riff().fmt(0xFFFE, 2, 8, 6).data(noise(3000, 15)).bytes()}},
         0,
         converted},
        {"data size 0",
         {"Z.WAV"},
         {{"Z.WAV", riff().fmt(1, 2, 8).data(0, noise(2000, 16)).bytes()}},
         0,
         converted},
        {"data size past the end",
         {"P.WAV"},
         {{"P.WAV", riff().fmt(1, 1, 24).data(90000, noise(2000, 17)).bytes()}},
         0,
         converted},
        {"IMA ADPCM",
         {"IMA.WAV"},
         {{"IMA.WAV", riff().fmt(0x11, 1, 4).data(noise(512)).bytes()}},
         1,
         ""},
        {"MP3", {"MP3.WAV"}, {{"MP3.WAV", riff().fmt(0x55, 2, 0).data(noise(512)).bytes()}}, 1, ""},
        {"a drive's current folder", {"C:D.WAV"}, {{"D.WAV", wave(500)}}, 0, converted, {"D.WAV"}},
    };

    temp_dir root;
    dostest::dos_session dos(root / "dos");
    std::vector<fs::path> dos_dirs;
    for (const auto& c : cases) {
        dos_dirs.push_back(dos.add("PCMPREP.EXE", c.args));
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((dos_dirs.back() / name).parent_path());
            write_file(dos_dirs.back() / name, bytes);
        }
    }
    const auto results = dos.run();

    const std::string banner = [] {
        temp_dir d;
        return run(host_pcmprep, {"--version"}, d.path()).out;
    }();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const pcm_case& c = cases[i];
        SCOPED_TRACE(c.what);
        temp_dir host_dir;
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((host_dir / name).parent_path());
            write_file(host_dir / name, bytes);
        }
        const run_result host =
            run(host_pcmprep, c.host_args.empty() ? c.args : c.host_args, host_dir.path());
        const dostest::dos_result& d = results[i];

        std::string out = c.out;
        for (std::size_t at; (at = out.find('@')) != std::string::npos;) out.replace(at, 1, banner);
        EXPECT_EQ(d.status, c.status) << d.err;
        EXPECT_EQ(d.out, dostest::crlf(out));
        if (c.dos_only) {
            EXPECT_EQ(d.err, dostest::crlf(c.dos_err));
            continue;
        }
        EXPECT_EQ(host.status, c.status);
        EXPECT_EQ(host.out, out);
        // The messages name each file as its own system was given it; a
        // pattern is the files it matches on both.
        std::string err = host.err;
        for (std::size_t a = 0; c.host_args.size() == c.args.size() && a < c.args.size(); ++a) {
            if (c.args[a].find_first_of("*?") != std::string::npos) continue;
            const std::string h = "PCMPREP: " + c.host_args[a] + ": ";
            const std::string said = "PCMPREP: " + c.args[a] + ": ";
            for (std::size_t at = 0; (at = err.find(h, at)) != std::string::npos; at += said.size())
                err.replace(at, h.size(), said);
        }
        // DOS users type the option as DOS takes it.
        for (std::size_t at; (at = err.find("--raw")) != std::string::npos;)
            err.replace(at, 5, "/RAW");
        EXPECT_EQ(d.err, dostest::crlf(err));
        dostest::expect_same_files(dos_dirs[i], host_dir.path());
    }
}

// What every DOS program gets from its startup code: an instruction the
// processor lacks is reported and ends the run, instead of hanging it.
TEST(DosStartup, TrapsAnInvalidInstruction) {
    // The same gate as in the test above: skipped without DOSBox, unless it is required.
    if (std::string why = dostest::unavailable(); !why.empty()) {
        if (dostest::required()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    // The program needs no arguments and no files, so the folder add() returns is not kept.
    dos.add("UD2TEST.EXE", {});
    // at() throws if no result came back, where [] would read past the end.
    const auto r = dos.run().at(0);
    // The status tells the trap from a normal end with 0, and getting a result at all shows that
    // the program came back to DOS.
    EXPECT_EQ(r.status, 3) << r.err;
    // The message belongs on stderr alone, so that redirected output stays free of it.
    EXPECT_EQ(r.out, "");
    // Spelled with CR LF, as there is no host text to convert: this program is run in DOS only.
    EXPECT_EQ(r.err, "invalid instruction: this program needs a 386 or later\r\n");
}

} // namespace
