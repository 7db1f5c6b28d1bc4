// Every program given a file of each kind a music folder holds: each names
// it and the program that takes it, ends with status 1 and writes nothing.
// A few bytes of each kind stand for the file; a program's own kind, cut
// short, is refused as a short file of its own.
#include "run.h"
#include "unpack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Runs four built programs on small byte strings, each standing for one kind of file, and checks
// that the file is refused with an exact message. A table pairs the bytes of each kind with the
// reasons expected, and the test crosses it with a list of programs, each of which points at the
// reason column it must print. Each pair gets its own folder, so the runs do not depend on one
// another.
std::string with_tag(const char* tag) {
    std::string b(1084, '\0');
    b.replace(1080, 4, tag);
    return b;
}

// A reason is only the text between "x.dat: " and the closing newline; the test adds the rest and
// compares the whole of standard error.
struct kind_case {
    const char* what;
    std::string bytes;
    std::string kstconv, module, pcmprep; // the reasons; module: kstdump's and kst2mod's
};

// A build that reads archives tries it first.
const std::string gzip = host::reads_archives() && !through_runner()
                             ? "it is a gzip file that cannot be unpacked (no packer reads it)"
                             : "it is a gzip file; unpack it first";

const std::string not_wave = "not a RIFF WAVE file; --raw converts its bytes from offset 44 on "
                             "all the same";

std::vector<kind_case> cases() {
    // One name fills all three reasons, so a row suits this helper only if the three messages
    // differ in nothing but their ending.
    auto named = [](const char* what, std::string b, const char* name) {
        const std::string n(name);
        return kind_case{what, std::move(b), "it is " + n + ", not a MOD",
                         "it is " + n + ", not a module", "it is " + n + ", not a WAVE file"};
    };
    // The last reason spells out x.dat, the name the test gives its input file; the two must
    // change together.
    auto audio = [](const char* what, std::string b, const char* name) {
        const std::string n(name);
        return kind_case{what, std::move(b), "it is " + n + ", not a MOD",
                         "it is " + n + ", not a module",
                         "it is " + n + "; sox x.dat x.wav makes a WAVE of it"};
    };
    using namespace std::string_literals;
    // The s suffix keeps zero bytes inside a literal: "OggS\0\2"s is 6 bytes, where a plain C
    // string would end after 4. Some literals are split because a hex escape takes in every hex
    // digit that follows: "\x7F" joined to "ELF" would read the E as part of the number. Padding
    // puts a mark at its offset: 44 spaces place SCRM at byte 44. In the bare MOD header the order
    // list is all zeros, so it names pattern 0 alone: 1084 + 1024 = 2108 bytes needed.
    return {
        audio("ID3, padded with zeros", "ID3\3\0\0\0\0\0\0"s + std::string(2000, '\0'),
              "an MP3 file"),
        audio("an MPEG audio frame", "\xFF\xFB\x90\x64"s + std::string(600, '\x55'), "an MP3 file"),
        audio("FLAC", "fLaC\0\0\0\x22"s, "a FLAC file"),
        audio("Ogg", "OggS\0\2"s, "an Ogg file"),
        audio("AIFF",
              "FORM\0\0\0\x20"
              "AIFF"s,
              "an AIFF file"),
        {"RIFF WAVE, cut short", "RIFF\0\0\0\0WAVE"s,
         "it is a WAVE file, not a MOD; PCMPREP converts it",
         "it is a WAVE file, not a module; PCMPREP converts it",
         "too short for a WAVE file (12 bytes, the header alone takes 44)"},
        named("RIFF AVI", "RIFF\0\0\0\0AVI LIST"s, "an AVI video"),
        named("another RIFF", "RIFF\0\0\0\0CDXA"s, "a RIFF file"),
        named("PDF", "%PDF-1.4\n%\xE2\xE3"s, "a PDF file"),
        named("JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "a JPEG image"),
        named("PNG", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "a PNG image"),
        named("GIF", "GIF89a\1\0\1\0"s, "a GIF image"),
        named("ELF",
              "\x7F"
              "ELF\2\1\1\0"s,
              "an ELF program"),
        named("MZ", "MZ\x90\0\3\0\0\0"s + std::string(60, '\0'), "a DOS or Windows program"),
        named("XM", "Extended Module: song"s, "an XM module"),
        named("S3M", std::string(44, ' ') + "SCRM", "an S3M module"),
        named("IT", "IMPM"s, "an IT module"),
        named("MTM", "MTM\x10"s, "an MTM module"),
        named("669", "if" + std::string(108, ' ') + "\x02\x01\x00"s, "a 669 module"),
        named("text", "a note\r\nof two lines\n"s, "a text file"),
        {"gzip", "\x1F\x8B\x08\0\0\0\0\0"s, gzip, gzip, gzip},
        {"a Kestro module, cut short", "JOV_Kestro_V001"s,
         "it is a Kestro module already; kst2mod turns it back into a MOD",
         "malformed at offset 15: the file ends inside the fixed part (15 of 2291 bytes)",
         "it is a Kestro module, not a WAVE file"},
        {"a MOD's header alone", with_tag("M.K."),
         "the file ends inside its pattern data (1084 bytes; 1 pattern needs 2108)",
         "it is a MOD; kstconv converts it", "it is a MOD; kstconv converts it"},
        {"zeros", std::string(20000, '\0'),
         "not a MOD: no MOD tag at byte 1080, and its sample headers are not a MOD's",
         "malformed at offset 0: not a module: it does not begin with JOV_Kestro_V001", not_wave},
        // A headerless sample may be any bytes: --raw is its way.
        {"bytes no row names", std::string(3000, '\x81'),
         "not a MOD: no MOD tag at byte 1080, and its sample headers are not a MOD's",
         "malformed at offset 0: not a module: it does not begin with JOV_Kestro_V001", not_wave},
    };
}

struct program_under_test {
    const char* name;
    std::string path;
    // A pointer to member picks the column, so kstdump and kst2mod can share one.
    std::string kind_case::*reason;
};

TEST(Kinds, EachProgramNamesAFileOfAnotherKindAndWritesNothing) {
    const program_under_test programs[] = {
        {"kstconv", program("KST_KSTCONV", KSTCONV_PATH), &kind_case::kstconv},
        {"kstdump", program("KST_KSTDUMP", KSTDUMP_PATH), &kind_case::module},
        {"kst2mod", program("KST_KST2MOD", KST2MOD_PATH), &kind_case::module},
        {"PCMPREP", program("KST_PCMPREP", PCMPREP_PATH), &kind_case::pcmprep},
    };
    for (const kind_case& c : cases())
        for (const program_under_test& p : programs) {
            temp_dir dir;
            // The unnamed stream is closed at the end of this statement, so the bytes are on disk
            // before the program starts. Binary mode keeps line ends as they are on Windows.
            std::ofstream(dir / "x.dat", std::ios::binary) << c.bytes;
            const run_result r = run(p.path, {"x.dat"}, dir.path());
            const std::string at = std::string(p.name) + ", " + c.what;
            EXPECT_EQ(r.status, 1) << at;
            // The member access binds before .*, so this reads c.*(p.reason).
            EXPECT_EQ(r.err, std::string(p.name) + ": x.dat: " + c.*p.reason + "\n") << at;
            // The input must be the sole entry: an output or a leftover temporary file would fail
            // here.
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"x.dat"}) << at;
        }
}

} // namespace
