// PCMPREP end to end: the built program in a folder of its own, checked by
// what it prints, its exit status and the files it leaves behind.
#include "run.h"
#include "unpack.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace wavetest;

const std::string pcmprep = program("KST_PCMPREP", PCMPREP_PATH);
const std::string usage = "usage: PCMPREP [-nqu] [--dry-run] [--raw] [-d DIR] FILE.WAV...\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

run_result pcm(const temp_dir& dir, const std::vector<std::string>& args,
               const run_options& o = {}) {
    return run(pcmprep, args, dir.path(), o);
}

std::string banner() {
    temp_dir dir;
    return pcm(dir, {"--version"}).out;
}

// Every file and folder under dir, hidden ones and those in subfolders too.
std::set<std::string> tree(const temp_dir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        names.insert(fs::relative(e.path(), dir.path()).generic_string());
    return names;
}

// A host tool, run without KST_RUNNER; its messages are of no interest.
int host(const temp_dir& dir, const std::string& cmd) {
    return std::system(("cd '" + dir.path().string() + "' && " + cmd + " 2>/dev/null").c_str());
}

TEST(PcmprepCli, BannerIsOneLineWithTheVersion) {
    const std::string b = banner();
    EXPECT_EQ(b.rfind("PCMPREP " KST_VERSION " ", 0), 0u) << b;
    EXPECT_EQ(b.find('\n'), b.size() - 1) << b;
}

// Each case: the status, stdout ("@" for the banner line), stderr exactly,
// the files afterwards and inputs left exactly as they were.
TEST(PcmprepCli, TextsStatusesAndFilesLeft) {
    struct text_case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::size_t>> inputs; // name, size of a WAVE
        int status;
        std::string out;
        std::string err;
        std::set<std::string> left;
    };
    const text_case cases[] = {
        {"no argument", {}, {}, 2, "", "PCMPREP: no WAVE file named\n" + usage, {}},
        {"-q and no argument", {"-q"}, {}, 2, "", "PCMPREP: no WAVE file named\n" + usage, {}},
        {"--raw=yes",
         {"--raw=yes", "a.wav"},
         {},
         2,
         "",
         "PCMPREP: option --raw takes no argument\n" + usage,
         {}},
        {"an empty -d",
         {"-d", "", "a.wav"},
         {},
         2,
         "",
         "PCMPREP: option -d needs a folder name\n" + usage,
         {}},
        {"--version", {"--version"}, {}, 0, "@", "", {}},
        {"missing file",
         {"gone.wav"},
         {},
         1,
         "File not found !\n",
         "PCMPREP: gone.wav: No such file or directory\n",
         {}},
        // A pattern the shell matched to nothing, or (on Windows) the
        // program: the same as a missing file.
        {"pattern without a match",
         {"*.wav"},
         {},
         1,
         "File not found !\n",
         "PCMPREP: *.wav: No such file or directory\n",
         {}},
        {"shorter than the header",
         {"short.wav"},
         {{"short.wav", 43}},
         1,
         "",
         "PCMPREP: short.wav: too short for a WAVE file (43 bytes, the header alone takes 44)\n",
         {"short.wav"}},
        {"header only",
         {"h.wav"},
         {{"h.wav", 44}},
         0,
         "@converting...\n",
         "PCMPREP: h.wav: 22050 Hz, 16-bit mono: converted as it stands\n",
         {"h.wav", "h.GUS"}},
        {"-q: nothing on standard output",
         {"-q", "h.wav"},
         {{"h.wav", 44}},
         0,
         "",
         "",
         {"h.wav", "h.GUS"}},
        {"an unknown option, after the file",
         {"h.wav", "--zap"},
         {{"h.wav", 44}},
         2,
         "",
         "PCMPREP: unknown option --zap\n" + usage,
         {"h.wav"}},
        {"-d to a file",
         {"-d", "h.wav", "h.wav"},
         {{"h.wav", 44}},
         2,
         "",
         "PCMPREP: h.wav: Not a directory\n",
         {"h.wav"}},
        {"output name is the input",
         {"x.GUS"},
         {{"x.GUS", 100}},
         1,
         "",
         "PCMPREP: x.GUS: its output name x.GUS is the file itself\n",
         {"x.GUS"}},
    };
    const std::string b = banner();
    for (const auto& c : cases) {
        temp_dir dir;
        std::vector<std::vector<u8>> kept;
        for (const auto& [name, size] : c.inputs) {
            auto d = wave(noise(size < 44 ? 0 : size - 44));
            d.resize(size);
            write_file(dir / name, d);
            kept.push_back(d);
        }
        const auto r = pcm(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, c.out.rfind('@', 0) == 0 ? b + c.out.substr(1) : c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(tree(dir), c.left) << c.what;
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_EQ(read_file(dir / c.inputs[i].first), kept[i]) << c.what << ": input changed";
        if (c.status == 0 && c.inputs.size() == 1) {
            const fs::path gus = fs::path(c.inputs[0].first).replace_extension(".GUS");
            EXPECT_TRUE(same_bytes(read_file(dir / gus.string()), expected(kept[0]))) << c.what;
        }
    }
}

// Several WAVE files in one call: each converts or fails on its own, every
// message names its file, and no .GUS file is written twice from different
// WAVE files. The files afterwards are exactly the inputs and the outputs.
// -q keeps back the notes of what was done, and never a warning.
TEST(PcmprepCli, QuietKeepsTheNotesBackAndTheWarnings) {
    temp_dir dir;
    write_file(dir / "st8.wav", riff().fmt(1, 2, 8).data(noise(300)).bytes());
    write_file(dir / "cut.wav", riff().fmt(1, 1, 16).data(90000, noise(2000, 17)).bytes());
    const auto loud = pcm(dir, {"st8.wav"});
    EXPECT_EQ(loud.status, 0);
    EXPECT_NE(loud.err.find("PCMPREP: st8.wav: 22050 Hz, converted from 8-bit stereo"),
              std::string::npos)
        << loud.err;
    const auto quiet = pcm(dir, {"-q", "st8.wav", "cut.wav"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err.find("converted from"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("PCMPREP: cut.wav: warning: "), std::string::npos) << quiet.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "st8.GUS"));
    EXPECT_TRUE(std::filesystem::exists(dir / "cut.GUS"));
}

// A note says what was done: it came before the .GUS file was found
// read-only, and said "converted from 8-bit mono" of a file not written.
TEST(PcmprepCli, NotesComeOnceTheGusFileIsWritten) {
    temp_dir dir;
    write_file(dir / "m8.wav", riff().fmt(1, 1, 8).data(noise(301)).bytes());
    write_file(dir / "m8.GUS", noise(10));
    std::filesystem::permissions(dir / "m8.GUS", std::filesystem::perms::owner_read);
    auto r = pcm(dir, {"m8.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "PCMPREP: m8.wav: m8.GUS is read-only; it is left as it is\n");
    std::filesystem::permissions(dir / "m8.GUS", std::filesystem::perms::owner_all);
    r = pcm(dir, {"m8.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    EXPECT_EQ(r.err, "PCMPREP: m8.wav: 22050 Hz, converted from 8-bit mono to 16-bit mono\n");
}

// A dry run writes nothing, and its notes say what would be done: once it
// said "converted from 16-bit stereo" of a file it did not write. Each
// names its file's rate, which the .GUS file keeps not.
TEST(PcmprepCli, DryRunNotesSayWhatWouldBeDone) {
    temp_dir dir;
    write_file(dir / "st.wav", riff().rate(44100).fmt(1, 2, 16).data(noise(400)).bytes());
    write_file(dir / "m.wav", wave(noise(300)));
    write_file(dir / "cut.wav", riff().rate(8000).fmt(1, 1, 16).data(0, noise(99)).bytes());
    const auto r = pcm(dir, {"--dry-run", "st.wav", "m.wav", "cut.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "PCMPREP: st.wav: 44100 Hz, would be converted from 16-bit stereo to 16-bit mono\n"
              "PCMPREP: m.wav: 22050 Hz, 16-bit mono: would be converted as it stands\n"
              "PCMPREP: cut.wav: warning: its data chunk's size is 0, as a writer that streams "
              "leaves it; would be converted up to the file's end\n"
              "PCMPREP: cut.wav: warning: its data ends with 1 byte that makes no whole sample; "
              "it would be left out\n"
              "PCMPREP: cut.wav: 8000 Hz, would convert its data chunk alone, the 99 bytes from "
              "offset 44\n");
    EXPECT_EQ(tree(dir), (std::set<std::string>{"st.wav", "m.wav", "cut.wav"}));
    const auto raw = pcm(dir, {"--dry-run", "--raw", "st.wav"});
    EXPECT_EQ(raw.err,
              "PCMPREP: st.wav: warning: it has 2 channels, whose samples alternate in the "
              "output; without --raw they are mixed to mono\n"
              "PCMPREP: st.wav: its header gives 44100 Hz\n");
    EXPECT_EQ(pcm(dir, {"--dry-run", "-q", "st.wav", "m.wav"}).err, "");
    EXPECT_EQ(tree(dir), (std::set<std::string>{"st.wav", "m.wav", "cut.wav"}));
}

TEST(PcmprepCli, SeveralFilesInOneCall) {
    const auto a = wave(noise(300, 1));
    const auto b = wave(noise(301, 2));
    auto eight = wave_header(200, 1, 8);
    const auto n = noise(200, 3);
    eight.insert(eight.end(), n.begin(), n.end());
    const std::vector<u8> short_wav(10, 0);
    auto gzipped = noise(300, 4);
    for (std::size_t i = 0; i < 3; ++i) gzipped[i] = std::array<u8, 3>{0x1F, 0x8B, 0x08}[i];
    std::vector<u8> song(2000, 0); // a MOD, untitled and silent
    std::copy_n("M.K.", 4, song.begin() + 1080);
    // The banner with the first file converted, and only then.
    const std::string conv = "@converting...\n", next = "converting...\n";
    auto summary = [](const char* s) { return "PCMPREP: " + std::string(s) + "\n"; };
    // The note of a plain WAVE file, said once it is converted.
    auto hz = [](const char* f) {
        return "PCMPREP: " + std::string(f) + ": 22050 Hz, 16-bit mono: converted as it stands\n";
    };
    struct multi_case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<u8>>> inputs;
        std::vector<std::string> args;
        int status;
        std::string out; // "@" for the banner line
        std::string err;
        std::vector<std::pair<std::string, std::vector<u8>>> outputs; // name, the WAVE it holds
    };
    const multi_case cases[] = {
        {"two files",
         {{"a.wav", a}, {"b.wav", b}},
         {"a.wav", "b.wav"},
         0,
         conv + next + summary("2 files: 2 converted"),
         hz("a.wav") + hz("b.wav"),
         {{"a.GUS", a}, {"b.GUS", b}}},
        {"a missing file first",
         {{"a.wav", a}},
         {"gone.wav", "a.wav"},
         1,
         "File not found !\n" + conv + summary("2 files: 1 converted, 1 refused"),
         "PCMPREP: gone.wav: No such file or directory\n" + hz("a.wav"),
         {{"a.GUS", a}}},
        {"a missing file between two",
         {{"a.wav", a}, {"b.wav", b}},
         {"a.wav", "gone.wav", "b.wav"},
         1,
         conv + "File not found !\n" + next + summary("3 files: 2 converted, 1 refused"),
         hz("a.wav") + "PCMPREP: gone.wav: No such file or directory\n" + hz("b.wav"),
         {{"a.GUS", a}, {"b.GUS", b}}},
        {"a refused file last",
         {{"a.wav", a}, {"short.wav", short_wav}},
         {"a.wav", "short.wav"},
         1,
         conv + summary("2 files: 1 converted, 1 refused"),
         hz("a.wav") +
             "PCMPREP: short.wav: not a RIFF WAVE file; --raw converts its bytes from offset 44 on "
             "all the same\n",
         {{"a.GUS", a}}},
        // *.* on DOS: the .GUS file is itself, and the MOD no WAVE file,
        // which before replaced the good .GUS file with its own bytes.
        {"a MOD, a WAVE and its .GUS file",
         {{"drums.GUS", expected(a)}, {"drums.mod", song}, {"drums.wav", a}},
         {"drums.GUS", "drums.mod", "drums.wav"},
         1,
         conv + summary("3 files: 1 converted, 1 refused, 1 name taken"),
         "PCMPREP: drums.GUS: its output name drums.GUS is the file itself\n"
         "PCMPREP: drums.mod: it is a MOD; kstconv converts it\n" +
             hz("drums.wav"),
         {{"drums.GUS", a}}},
        {"a gzip'd WAVE file",
         {{"g.wav", gzipped}, {"a.wav", a}},
         {"g.wav", "a.wav"},
         1,
         conv + summary("2 files: 1 converted, 1 refused"),
         std::string("PCMPREP: g.wav: it is a gzip file") +
             (host::reads_archives() && !through_runner()
                  ? " that cannot be unpacked (no packer reads it)\n"
                  : "; unpack it first\n") +
             hz("a.wav"),
         {{"a.GUS", a}}},
        {"--raw takes a file that is no WAVE file",
         {{"n.wav", short_wav}, {"m.wav", song}},
         {"--raw", "n.wav", "m.wav"},
         1,
         conv + summary("2 files: 1 converted (1 with warnings), 1 refused"),
         "PCMPREP: n.wav: too short for a WAVE file (10 bytes, the header alone takes 44)\n"
         "PCMPREP: m.wav: warning: not a WAVE file (no RIFF/WAVE tags); converted all the same, "
         "as if its first 44 bytes were a WAVE header\n",
         {{"m.GUS", song}}},
        {"two names cut to the same 8 characters: the first output stays",
         {{"beyond_the_horizon.wav", a}, {"beyond_the_sky.wav", b}},
         {"beyond_the_horizon.wav", "beyond_the_sky.wav"},
         1,
         conv + summary("2 files: 1 converted, 1 name taken"),
         hz("beyond_the_horizon.wav") +
             "PCMPREP: beyond_the_sky.wav: its output name beyond_t.GUS was already written from "
             "beyond_the_horizon.wav (-u gives it a name of its own)\n",
         {{"beyond_t.GUS", a}}},
        {"an output given as an input is the file itself",
         {{"x.wav", a}},
         {"x.wav", "x.GUS"},
         1,
         conv + summary("2 files: 1 converted, 1 name taken"),
         hz("x.wav") + "PCMPREP: x.GUS: its output name x.GUS is the file itself\n",
         {{"x.GUS", a}}},
        {"the same file twice converts twice",
         {{"a.wav", a}},
         {"a.wav", "./a.wav", "a.wav"},
         0,
         conv + next + next + summary("3 files: 3 converted"),
         hz("a.wav") + hz("./a.wav") + hz("a.wav"),
         {{"a.GUS", a}}},
        {"--raw: the bytes from 44 as they are, with warnings that name their file",
         {{"eight.wav", eight}, {"b.wav", b}},
         {"eight.wav", "--raw", "b.wav"},
         0,
         conv + next + summary("2 files: 2 converted (1 with warnings)"),
         "PCMPREP: eight.wav: warning: its samples are 8-bit, and the tracker takes every two "
         "bytes as one 16-bit sample, so they come out as noise; without --raw they are "
         "converted to 16-bit\n"
         "PCMPREP: eight.wav: its header gives 22050 Hz\n"
         "PCMPREP: b.wav: its header gives 22050 Hz\n",
         {{"eight.GUS", eight}, {"b.GUS", b}}},
        {"a name DOS cannot hold",
         {{"kick;1.wav", a}},
         {"kick;1.wav"},
         0,
         conv,
         "PCMPREP: kick;1.wav: warning: its output name kick;1.GUS cannot be a DOS name (it "
         "holds \";\"); rename it before you carry it over\n" +
             hz("kick;1.wav"),
         {{"kick;1.GUS", a}}},
    };
    const std::string bn = banner();
    auto with_banner = [&bn](const std::string& out) {
        std::string o;
        for (char ch : out) o += ch == '@' ? bn : std::string(1, ch);
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        for (const auto& [name, data] : c.inputs) write_file(dir / name, data);
        auto want = tree(dir);
        const auto r = pcm(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, with_banner(c.out));
        EXPECT_EQ(r.err, c.err);
        for (const auto& [name, wav] : c.outputs) {
            want.insert(name);
            EXPECT_TRUE(same_bytes(read_file(dir / name), expected(wav))) << name;
        }
        EXPECT_EQ(tree(dir), want);
    }
}

TEST(PcmprepCli, ConvertsAndReplacesAnOlderOutputWhole) {
    temp_dir dir;
    const auto wav = wave(noise(4999));
    write_file(dir / "tone.wav", wav);
    write_file(dir / "tone.GUS", std::vector<u8>(20000, 0xEE));
    const auto r = pcm(dir, {"tone.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    EXPECT_EQ(r.err, "PCMPREP: tone.wav: 22050 Hz, 16-bit mono: converted as it stands\n");
    EXPECT_TRUE(same_bytes(read_file(dir / "tone.GUS"), expected(wav)));
    // An ordinary file: 0666 less the umask.
    const auto mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "tone.GUS").permissions()),
              0666u & ~static_cast<unsigned>(mask));
    EXPECT_EQ(tree(dir), (std::set<std::string>{"tone.wav", "tone.GUS"}));
}

TEST(PcmprepCli, OutputLandsBesideTheInput) {
    struct name_case {
        const char* arg;
        const char* gus;
    };
    const name_case cases[] = {
        {"snd.1/a.wav", "snd.1/a.GUS"},           {"sample.wav", "sample.GUS"},
        {"abcdefghi.wa", "abcdefgh.GUS"},         {"noext", "noext.GUS"},
        {"deep/er/Tone.Wav", "deep/er/Tone.GUS"},
    };
    const auto wav = wave(noise(10));
    for (const auto& c : cases) {
        temp_dir dir;
        fs::create_directories((dir / c.arg).parent_path());
        write_file(dir / c.arg, wav);
        const auto before = tree(dir);
        const auto r = pcm(dir, {c.arg});
        EXPECT_EQ(r.status, 0) << c.arg << ": " << r.err;
        EXPECT_TRUE(same_bytes(read_file(dir / c.gus), expected(wav))) << c.arg;
        auto want = before;
        want.insert(c.gus);
        EXPECT_EQ(tree(dir), want) << c.arg;
    }
}

// The WAVE file is only read: one the user may not write converts all the
// same. Root would be let write it anyway, so then the program runs as nobody.
TEST(PcmprepCli, ReadOnlyInputConverts) {
    if (::geteuid() == 0 && through_runner())
        GTEST_SKIP() << "cannot give up root through a runner";
    if (auto why = cannot_run_unprivileged(pcmprep)) GTEST_SKIP() << *why;
    temp_dir dir;
    const auto wav = wave(noise(3000));
    write_file(dir / "ro.wav", wav);
    fs::permissions(dir / "ro.wav",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    run_options as_user;
    as_user.unprivileged = true;
    const auto r = pcm(dir, {"ro.wav"}, as_user);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "PCMPREP: ro.wav: 22050 Hz, 16-bit mono: converted as it stands\n");
    EXPECT_TRUE(same_bytes(read_file(dir / "ro.GUS"), expected(wav)));
}

TEST(PcmprepCli, WarnsButConvertsWhenTheDataIsNotAt44) {
    temp_dir dir;
    auto wav = wave(noise(500));
    std::memcpy(wav.data() + 36, "LIST", 4);
    write_file(dir / "meta.wav", wav);
    const auto r = pcm(dir, {"meta.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    EXPECT_EQ(r.err.rfind("PCMPREP: meta.wav: warning: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(same_bytes(read_file(dir / "meta.GUS"), expected(wav)));
}

// A write that fails, or a rename that cannot happen, leaves the older
// output as it was and no temporary file behind.
TEST(PcmprepCli, FailureKeepsTheOldOutput) {
    temp_dir dir;
    write_file(dir / "big.wav", wave(noise(300000)));
    fs::create_directories(dir / "big.GUS" / "inside");
    const auto d = pcm(dir, {"big.wav"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "PCMPREP: big.GUS: Is a directory\n");
    EXPECT_EQ(tree(dir), (std::set<std::string>{"big.wav", "big.GUS", "big.GUS/inside"}));

    if (through_runner()) GTEST_SKIP() << "file-size limits are not the program's own here";
    fs::remove_all(dir / "big.GUS");
    const std::vector<u8> old(100, 0xEE);
    write_file(dir / "big.GUS", old);
    // The limit holds for the captured stdout too, so it starts above its size.
    for (std::uint64_t limit : {200ull, 64ull * 1024, 200000ull}) {
        run_options limited;
        limited.file_size_limit = limit;
        const auto r = pcm(dir, {"big.wav"}, limited);
        EXPECT_EQ(r.status, 1) << "limit " << limit;
        EXPECT_EQ(r.err, "PCMPREP: big.GUS: File too large\n") << "limit " << limit;
        EXPECT_EQ(read_file(dir / "big.GUS"), old) << "limit " << limit;
        EXPECT_EQ(tree(dir), (std::set<std::string>{"big.wav", "big.GUS"})) << "limit " << limit;
    }
}

// 32 MiB of data and more is 32768 blocks and more, past a signed 16-bit
// count; the odd length also takes the last pair to the file's last byte.
TEST(PcmprepCli, DataOver32MiBConvertsWholly) {
    temp_dir dir;
    // Written piecewise: the program is forked from this process, and its
    // peak memory counts whatever this process held at the time.
    const std::size_t size = 32 * 1024 * 1024 + 3;
    {
        std::ofstream f(dir / "long.wav", std::ios::binary);
        auto put = [&f](const std::vector<u8>& d) {
            f.write(reinterpret_cast<const char*>(d.data()),
                    static_cast<std::streamsize>(d.size()));
        };
        put(wave_header(size));
        for (std::size_t done = 0; done < size; done += 1024 * 1024)
            put(noise(std::min<std::size_t>(1024 * 1024, size - done),
                      static_cast<std::uint32_t>(done)));
        ASSERT_TRUE(f.good());
    }
    const auto r = pcm(dir, {"long.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto wav = read_file(dir / "long.wav");
    ASSERT_EQ(wav.size(), 44 + size);
    EXPECT_TRUE(same_bytes(read_file(dir / "long.GUS"), expected(wav)));
    // Memory stays that of a small program, however long the file (a guard
    // against reading it whole; the benchmark measures the real figure). A
    // sanitizer's shadow memory, or a runner, would be measured instead.
    if (!through_runner() && !sanitized) {
        EXPECT_LT(r.max_rss_kib, 16 * 1024);
    }
}

// Real files from other writers, and files built here that sox reads. The
// .GUS file must hold, within 1 per sample, what sox's 16-bit mono reading
// of the WAVE gives by the pair rule.
struct real_case {
    const char* what;
    std::string make;               // a command writing s.wav
    std::vector<u8> file;           // or the file itself
    std::vector<u8> reference;      // what sox reads in its place, if not s.wav
    std::vector<std::string> lines; // a part of each line on stderr, in order
};

void check_against_sox(const real_case& c) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    if (!c.make.empty()) {
        ASSERT_EQ(host(dir, c.make), 0);
    } else {
        write_file(dir / "s.wav", c.file);
    }
    write_file(dir / "r.wav", c.reference.empty() ? read_file(dir / "s.wav") : c.reference);
    const auto r = pcm(dir, {"s.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    std::istringstream lines(r.err);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        ASSERT_LT(n, c.lines.size()) << "more lines than expected: " << r.err;
        EXPECT_EQ(line.rfind("PCMPREP: s.wav: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.lines[n]), std::string::npos) << line;
    }
    EXPECT_EQ(n, c.lines.size()) << r.err;
    ASSERT_EQ(host(dir, "sox -D r.wav -b 16 -e signed-integer -c 1 ref.wav"), 0);
    EXPECT_TRUE(
        holds_within_one(read_file(dir / "s.GUS"), data_samples(read_file(dir / "ref.wav"))));
}

TEST(PcmprepCli, EveryFormAsSoxReadsIt) {
    if (!on_path("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string synth = "sox -r 8000 -n ";
    const std::string tone = " s.wav synth 2001s sine 300:3000 ";
    const auto d = noise(4000, 7);
    const real_case cases[] = {
        {"8-bit mono, odd data size and its pad byte",
         synth + "-e unsigned -b 8 -c 1 s.wav synth 401s sine 440",
         {},
         {},
         {"converted from 8-bit mono to 16-bit mono"}},
        {"8-bit stereo",
         synth + "-e unsigned -b 8 -c 2" + tone + "sine 440",
         {},
         {},
         {"from 8-bit stereo"}},
        {"16-bit stereo", synth + "-b 16 -c 2" + tone + "sine 660", {}, {}, {"from 16-bit stereo"}},
        {"16-bit, 6 channels",
         synth + "-b 16 -c 6" + tone + "sine 200 sine 300 sine 400 sine 500 sine 600",
         {},
         {},
         {"from 16-bit 6-channel"}},
        // sox writes 24-bit and 6 channels with an extensible header.
        {"24-bit mono, extensible", synth + "-b 24 -c 1" + tone, {}, {}, {"from 24-bit mono"}},
        {"32-bit stereo",
         synth + "-e signed-integer -b 32 -c 2" + tone + "sine 660",
         {},
         {},
         {"from 32-bit stereo"}},
        {"float 32 mono",
         synth + "-e floating-point -b 32 -c 1" + tone,
         {},
         {},
         {"from 32-bit float mono"}},
        {"float 64, 6 channels",
         synth + "-e floating-point -b 64 -c 6" + tone +
             "sine 200 sine 300 sine 400 sine 500 sine 600",
         {},
         {},
         {"from 64-bit float 6-channel"}},
        {"mu-law", synth + "-e u-law -c 1" + tone, {}, {}, {"from 8-bit mu-law mono"}},
        {"A-law stereo",
         synth + "-e a-law -c 2" + tone + "sine 500",
         {},
         {},
         {"from 8-bit A-law stereo"}},
        {"data behind a LIST chunk",
         "",
         riff().fmt(1, 2, 16).chunk("LIST", 26).data(d).bytes(),
         {},
         {"from 16-bit stereo"}},
        {"16-bit mono behind a LIST chunk",
         "",
         riff().fmt(1, 1, 16).chunk("LIST", 26).data(d).bytes(),
         {},
         {"converted its data chunk alone, the 4000 bytes from offset 78"}},
        {"chunks behind the data",
         "",
         riff().fmt(1, 1, 8).data(noise(999, 3)).chunk("LIST", 30).chunk("cue ", 24).bytes(),
         {},
         {"from 8-bit mono"}},
        {"16-bit, odd data size",
         "",
         riff().fmt(1, 1, 16).data(noise(1001, 4)).bytes(),
         {},
         // The warning first, the note once the .GUS file is written; one
         // byte in the singular, where it said "1 bytes that make".
         {"warning: its data ends with 1 byte that makes no whole sample; it is left out",
          "data chunk alone"}},
        {"data size 0",
         "",
         riff().fmt(1, 2, 16).data(0, d).bytes(),
         riff().fmt(1, 2, 16).data(d).bytes(),
         {"warning: its data chunk's size is 0", "from 16-bit stereo"}},
        {"data size past the end",
         "",
         riff().fmt(1, 1, 8).data(100000, d).bytes(),
         {},
         {"warning: its data chunk claims 100000 bytes, but 4000 follow", "from 8-bit mono"}},
    };
    for (const auto& c : cases) check_against_sox(c);
}

TEST(PcmprepCli, SpeechFromEspeak) {
    if (!on_path("espeak-ng") || !on_path("sox"))
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    check_against_sox({"speech",
                       "espeak-ng -w s.wav 'converting samples for the card'",
                       {},
                       {},
                       {"22050 Hz, 16-bit mono: converted as it stands"}});
}

// Compressed forms are refused by name, with nothing written; --raw still
// takes their bytes as they are, as it took every file before.
TEST(PcmprepCli, CompressedFormsAreRefusedByName) {
    const struct {
        const char* what;
        std::vector<u8> file;
        const char* name;
    } cases[] = {
        {"IMA ADPCM", riff().fmt(0x11, 1, 4).chunk("fact", 4).data(noise(512)).bytes(),
         "IMA ADPCM"},
        {"MS ADPCM", riff().fmt(2, 2, 4).data(noise(512)).bytes(), "MS ADPCM"},
        {"GSM", riff().fmt(0x31, 1, 0).data(noise(650)).bytes(), "GSM 6.10"},
        {"MP3", riff().fmt(0x55, 2, 0).data(noise(417)).bytes(), "MP3"},
        {"an unknown codec", riff().fmt(0x1234, 1, 8).data(noise(10)).bytes(),
         "samples of format tag 4660"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        write_file(dir / "c.wav", c.file);
        const auto r = pcm(dir, {"c.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("PCMPREP: c.wav: it holds ") + c.name +
                             "; convert it to PCM first (sox IN -e signed-integer OUT.wav)\n");
        EXPECT_FALSE(fs::exists(dir / "c.GUS"));
        const auto raw = pcm(dir, {"--raw", "c.wav"});
        EXPECT_EQ(raw.status, 0) << raw.err;
        EXPECT_TRUE(same_bytes(read_file(dir / "c.GUS"), expected(c.file)));
    }
}

// The canonical form goes by the pair rule as it always did, and --raw
// takes any other form the same way: byte for byte what the rule makes.
TEST(PcmprepCli, PlainFormAndRawKeepThePairRule) {
    if (!on_path("sox")) GTEST_SKIP() << "sox is not installed";
    temp_dir dir;
    ASSERT_EQ(host(dir, "sox -r 22050 -n -b 16 -c 1 plain.wav synth 0.5 sine 440"), 0);
    ASSERT_EQ(host(dir, "sox -r 8000 -n -b 8 -c 2 eight.wav synth 0.5 sine 440"), 0);
    const auto r = pcm(dir, {"plain.wav", "--raw", "eight.wav"});
    EXPECT_EQ(r.status, 0);
    // The rates as sox wrote them, which the headers give.
    EXPECT_EQ(r.err,
              "PCMPREP: plain.wav: its header gives 22050 Hz\n"
              "PCMPREP: eight.wav: warning: its samples are 8-bit, and the tracker takes every two "
              "bytes as one 16-bit sample, so they come out as noise; without --raw they are "
              "converted to 16-bit\n"
              "PCMPREP: eight.wav: warning: it has 2 channels, whose samples alternate in the "
              "output; without --raw they are mixed to mono\n"
              "PCMPREP: eight.wav: its header gives 8000 Hz\n");
    for (const char* name : {"plain", "eight"})
        EXPECT_TRUE(same_bytes(read_file(dir / (std::string(name) + ".GUS")),
                               expected(read_file(dir / (std::string(name) + ".wav")))))
            << name;
}

TEST(PcmprepCli, BundledExampleConverts) {
    temp_dir dir;
    fs::copy_file(EXAMPLES_DIR "/tone.wav", dir / "tone.wav");
    const auto r = pcm(dir, {"tone.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "PCMPREP: tone.wav: 11025 Hz, 16-bit mono: converted as it stands\n");
    EXPECT_TRUE(same_bytes(read_file(dir / "tone.GUS"), expected(read_file(dir / "tone.wav"))));
}

} // namespace
