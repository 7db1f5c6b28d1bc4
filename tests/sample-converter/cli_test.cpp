// End to end: runs PCMPREP in a temporary folder and checks what it prints,
// its exit status and the files it leaves behind. KST_PCMPREP names another
// build of the program, KST_RUNNER a command to run it with (e.g. "wine").
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace wavetest;

// What one run of a program left behind. The status stays -1 if the fork fails, a value no test
// expects.
struct result {
    int status = -1;
    std::string out;
    std::string err;
    // Peak resident memory of the child, in KiB as Linux counts it.
    long maxrss_kib = 0;
};

struct limits {
    rlim_t file_size = 0;      // RLIMIT_FSIZE in bytes, 0 for none
    bool unprivileged = false; // as "nobody", so file permissions hold
};

// A file that can't be opened reads as an empty string, just like an empty file. Tests that care
// about the difference look at files() as well.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<u8> bytes_of(const fs::path& p) {
    const std::string s = slurp(p);
    return {s.begin(), s.end()};
}

// The assertion returns from this helper only: the test is marked as failed, but its caller goes
// on.
void put(const fs::path& p, const std::vector<u8>& d) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    ASSERT_TRUE(f.good()) << p;
}

// A variable that is set but empty counts as no runner, which agrees with command(), where an
// empty value adds no words.
bool runner_set() {
    const char* r = std::getenv("KST_RUNNER");
    return r && *r;
}

bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    // Empty entries in PATH, which stand for the current folder, are passed over.
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((fs::path(d) / name).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs cmd in dir with stdout and stderr captured in files under capture.
result spawn(const std::vector<std::string>& cmd, const fs::path& dir, const fs::path& capture,
             const limits& lim = {}) {
    const std::string out = (capture / "stdout").string();
    const std::string err = (capture / "stderr").string();
    std::vector<char*> argv;
    // execvp wants pointers to non-const char but doesn't write through them. They point into
    // cmd's own strings, which must outlive the call.
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Between fork and exec the child makes plain system calls and leaves by _exit, so that no
    // buffered output or exit handler inherited from the test process runs a second time.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Opened before the identity changes below: mkdtemp makes the root folder accessible to
        // its owner only, so "nobody" could not create these files. The truncation clears what an
        // earlier run captured.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Setup failures end with 126 and a failed exec with 127, which keeps them apart from the
        // program's own 0, 1 and 2.
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
        // This too must come before root is given up, since the way to the work folder leads
        // through that private root. Afterwards relative names still work from here.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::umask(022);
        // The limit covers each file the child writes, its captured stdout and stderr included.
        if (lim.file_size) {
            rlimit rl{lim.file_size, lim.file_size};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
        }
        // A user other than root is already bound by file permissions and could not change
        // identity anyway.
        if (lim.unprivileged && ::geteuid() == 0) {
            // The user id goes last: once it is no longer root's, the process may not change its
            // groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    result r;
    if (pid < 0) return r;
    int st = 0;
    rusage ru{};
    // wait4 gives the resource usage of this one child along with its status. A signal to the test
    // process can interrupt the wait, which then starts again.
    while (::wait4(pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    // A death by signal is reported as shells do, so a segmentation fault, signal 11, becomes 139
    // and can't pass for an ordinary exit status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.maxrss_kib = ru.ru_maxrss;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

std::vector<std::string> command(const std::vector<std::string>& args) {
    std::vector<std::string> cmd;
    if (const char* r = std::getenv("KST_RUNNER")) {
        // The runner is split at white space without regard to quotes, so an argument containing a
        // space can't be given.
        std::istringstream words(r);
        for (std::string w; words >> w;) cmd.push_back(w);
    }
    const char* p = std::getenv("KST_PCMPREP");
    // Made absolute because the child changes to the work folder before exec, where a relative
    // path would lead elsewhere.
    cmd.push_back(fs::absolute(p && *p ? p : PCMPREP_PATH).string());
    cmd.insert(cmd.end(), args.begin(), args.end());
    return cmd;
}

// Gives each test a fresh temporary root with an empty work folder in it. The tests put input into
// work, call run() and then compare the returned texts and files() with what they expect.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string; the name is taken
        // from it only after the call.
        std::string t = (fs::temp_directory_path() / "pcmprep-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr) << std::strerror(errno);
        root = t;
        work = root / "work";
        fs::create_directory(work);
    }
    void TearDown() override {
        // With an error code, a failed removal doesn't throw out of the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    result run(const std::vector<std::string>& args, const limits& lim = {}) {
        return spawn(command(args), work, root, lim);
    }
    // Runs a helper program such as sox directly, without the runner that command() puts in front.
    result tool(const std::vector<std::string>& cmd) { return spawn(cmd, work, root); }

    // Every file and folder left in the working folder, hidden ones too.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(work))
            names.insert(fs::relative(e.path(), work).generic_string());
        return names;
    }

    // Asks the program once for each fixture and keeps the answer. The first call is a run of its
    // own that overwrites the capture files, which is harmless to earlier results because they
    // hold copies.
    const std::string& banner() {
        if (banner_.empty()) banner_ = run({"--version"}).out;
        return banner_;
    }

    fs::path root; // holds the captured output beside work
    fs::path work; // the program's current folder
    std::string banner_;
};

const std::string usage = "PCMPREP [*.wav]\n";

TEST_F(Cli, BannerIsOneLineWithTheVersion) {
    const result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("PCMPREP " KST_VERSION " ", 0), 0u) << r.out;
    // The first newline must also be the last character. Empty output would pass this line alone,
    // as npos equals 0 - 1, but the prefix check above rejects it.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    EXPECT_EQ(r.err, "");
}

struct text_case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::size_t>> inputs; // name, size of a canonical WAVE
    // 0 for success or help, 1 for a file that can't be converted, 2 for a wrong number of
    // arguments.
    int status;
    std::string out; // "@" stands for the banner line
    std::string err;
    std::set<std::string> left; // files afterwards
};

// The refused files show an order: the banner appears only once the input has been opened and its
// size and output name accepted. A missing file is the one case that writes to both streams.
const text_case texts[] = {
    {"no argument", {}, {}, 2, "@" + usage, "", {}},
    {"two arguments",
     {"a.wav", "b.wav"},
     {{"a.wav", 50}, {"b.wav", 50}},
     2,
     "@" + usage,
     "",
     {"a.wav", "b.wav"}},
    {"--help", {"--help"}, {}, 0, "@" + usage, "", {}},
    {"-h", {"-h"}, {}, 0, "@" + usage, "", {}},
    {"missing file",
     {"gone.wav"},
     {},
     1,
     "File not found !\n",
     "PCMPREP: gone.wav: No such file or directory\n",
     {}},
    {"shorter than the header",
     {"short.wav"},
     {{"short.wav", 43}},
     1,
     "",
     "PCMPREP: short.wav: too short for a WAVE file (43 bytes, the header alone takes 44)\n",
     {"short.wav"}},
    {"header only", {"h.wav"}, {{"h.wav", 44}}, 0, "@converting...\n", "", {"h.wav", "h.GUS"}},
    {"output name is the input",
     {"x.GUS"},
     {{"x.GUS", 100}},
     1,
     "",
     "PCMPREP: x.GUS: its output name x.GUS is the file itself\n",
     {"x.GUS"}},
    {"no file-name part",
     {"sub/"},
     {},
     1,
     "",
     "PCMPREP: sub/: no file name to derive the output name from\n",
     {}},
};

// The banner is known only at run time, so the constant table holds a mark for it. Only a leading
// "@" is replaced.
std::string with_banner(std::string s, const std::string& banner) {
    if (!s.empty() && s[0] == '@') s.replace(0, 1, banner);
    return s;
}

TEST_F(Cli, TextsStatusesAndFilesLeft) {
    for (const auto& c : texts) {
        // Each case starts from an empty folder, or the files of the case before would show up in
        // files().
        fs::remove_all(work);
        fs::create_directory(work);
        std::vector<std::vector<u8>> kept;
        for (const auto& [name, size] : c.inputs) {
            // The size counts the 44-byte header: 50 means 6 bytes of data. For 43 a bare header
            // is made and the resize cuts its last byte; without the test, 43 - 44 would wrap
            // round to a huge count.
            auto d = wave(noise(size < 44 ? 0 : size - 44));
            d.resize(size);
            put(work / name, d);
            kept.push_back(d);
        }
        const result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.out, with_banner(c.out, banner())) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(files(), c.left) << c.what;
        // Inputs must survive refusals too, above all x.GUS, whose output name is its own.
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_EQ(bytes_of(work / c.inputs[i].first), kept[i]) << c.what << ": input changed";
    }
}

TEST_F(Cli, ConvertsAndReplacesAnOlderOutputWhole) {
    const auto wav = wave(noise(4999));
    put(work / "tone.wav", wav);
    // The older file is longer than the new one, 20000 bytes against 4999, so writing over it in
    // place would leave a tail of 0xEE.
    put(work / "tone.GUS", std::vector<u8>(20000, 0xEE));
    const result r = run({"tone.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(bytes_of(work / "tone.GUS"), expected(wav)));
    // An ordinary file: 0666 less the umask of 022.
    EXPECT_EQ(fs::status(work / "tone.GUS").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(files(), (std::set<std::string>{"tone.wav", "tone.GUS"}));
}

struct name_case {
    const char* arg;
    const char* gus;
};

const name_case names[] = {
    {"snd.1/a.wav", "snd.1/a.GUS"},           {"sample.wav", "sample.GUS"},
    {"abcdefghi.wa", "abcdefgh.GUS"},         {"noext", "noext.GUS"},
    {"deep/er/Tone.Wav", "deep/er/Tone.GUS"},
};

TEST_F(Cli, OutputLandsBesideTheInput) {
    for (const auto& c : names) {
        fs::remove_all(work);
        fs::create_directory(work);
        const fs::path in = work / c.arg;
        fs::create_directories(in.parent_path());
        const auto wav = wave(noise(10));
        put(in, wav);
        const result r = run({c.arg});
        EXPECT_EQ(r.status, 0) << c.arg << ": " << r.err;
        EXPECT_TRUE(same_bytes(bytes_of(work / c.gus), expected(wav))) << c.arg;
        EXPECT_EQ(files().count(c.gus), 1u) << c.arg;
        // files() lists folders as well: the input, the output and one entry for each slash.
        // "deep/er/Tone.GUS" gives 2 + 2, for deep and deep/er.
        EXPECT_EQ(files().size(),
                  2u + static_cast<std::size_t>(std::count(c.gus, c.gus + std::strlen(c.gus), '/')))
            << c.arg;
    }
}

// The WAVE file is only read: one the user may not write converts all the
// same. As root, permissions would not bite, so the program runs as nobody.
TEST_F(Cli, ReadOnlyInputConverts) {
    if (::geteuid() == 0 && runner_set()) GTEST_SKIP() << "cannot drop root under a runner";
    const auto wav = wave(noise(3000));
    put(work / "ro.wav", wav);
    fs::permissions(work / "ro.wav",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder belongs to the user running the test, so "nobody" needs write permission here to
    // create the output.
    fs::permissions(work, fs::perms::all);
    const result r = run({"ro.wav"}, {.unprivileged = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same_bytes(bytes_of(work / "ro.GUS"), expected(wav)));
}

TEST_F(Cli, WarnsButConvertsWhenDataIsNotAt44) {
    // Offset 36 holds the name of the data chunk in the plain 44-byte header. Renamed, the file
    // has no data chunk at all, yet everything from byte 44 on is still converted.
    auto wav = wave(noise(500));
    std::memcpy(wav.data() + 36, "LIST", 4);
    put(work / "meta.wav", wav);
    const result r = run({"meta.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner() + "converting...\n");
    EXPECT_EQ(r.err.rfind("PCMPREP: meta.wav: warning: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(same_bytes(bytes_of(work / "meta.GUS"), expected(wav)));
}

// A failed write or rename leaves the older output as it was and no
// temporary file behind.
TEST_F(Cli, FailureKeepsTheOldOutput) {
    const auto wav = wave(noise(300000));
    const std::vector<u8> old(100, 0xEE);
    put(work / "big.wav", wav);
    put(work / "big.GUS", old);
    // The output would be 300000 bytes, so writing fails at 65536. Crossing the limit also raises
    // SIGXFSZ, which by default ends the process; status 1 and a message require the program to
    // outlive it and report the error.
    const result r = run({"big.wav"}, {.file_size = 64 * 1024});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "PCMPREP: big.GUS: File too large\n");
    EXPECT_EQ(bytes_of(work / "big.GUS"), old);
    EXPECT_EQ(files(), (std::set<std::string>{"big.wav", "big.GUS"}));

    fs::remove(work / "big.GUS");
    // A file can't be renamed over a folder, so this time the failure comes after the data was
    // written. The entry inside must survive as well.
    fs::create_directories(work / "big.GUS" / "inside");
    const result d = run({"big.wav"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "PCMPREP: big.GUS: Is a directory\n");
    EXPECT_EQ(files(), (std::set<std::string>{"big.wav", "big.GUS", "big.GUS/inside"}));
}

// 32 MiB of data and more is 32768 blocks and more, past a signed 16-bit
// count; the odd length also takes the last pair across the file's end.
TEST_F(Cli, DataOver32MiBConvertsWholly) {
    // Written piecewise: the program is forked from this process, and its
    // peak memory would count whatever this process held at the time.
    const std::size_t size = 32 * 1024 * 1024 + 3;
    {
        // The inner scope closes the stream, so the file is complete on disk before the program
        // reads it.
        std::ofstream f(work / "long.wav", std::ios::binary);
        auto write = [&f](const std::vector<u8>& d) {
            f.write(reinterpret_cast<const char*>(d.data()),
                    static_cast<std::streamsize>(d.size()));
        };
        write(wave_header(size));
        // 32 pieces of 1 MiB and a last one of 3 bytes.
        for (std::size_t done = 0; done < size; done += 1024 * 1024)
            write(noise(std::min<std::size_t>(1024 * 1024, size - done),
                        static_cast<std::uint32_t>(done)));
        ASSERT_TRUE(f.good());
    }
    const result r = run({"long.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto wav = bytes_of(work / "long.wav");
    ASSERT_EQ(wav.size(), 44 + size);
    EXPECT_TRUE(same_bytes(bytes_of(work / "long.GUS"), expected(wav)));
    // Memory stays that of a small program, however long the file.
    if (!runner_set()) {
        // 16 MiB is half the length of the file, so a program that kept all of it in memory would
        // fail. Under a runner the figure would include the runner's own memory.
        EXPECT_LT(r.maxrss_kib, 16 * 1024);
    }
}

struct sox_case {
    const char* what;
    std::vector<std::string> make; // sox arguments writing s.wav
};

// 401 samples of one byte make a data chunk of odd length; the second file has two channels and
// two-byte samples.
const sox_case soxes[] = {
    {"8-bit mono, odd count",
     {"-r", "8000", "-n", "-b", "8", "-c", "1", "s.wav", "synth", "401s", "sine", "440"}},
    {"16-bit stereo",
     {"-r", "22050", "-n", "-b", "16", "-c", "2", "s.wav", "synth", "0.05", "sine", "440", "sine",
      "660"}},
};

// Real files from another writer: no warning, and the .GUS holds the samples
// sox decodes, even bytes inverted in place, odd bytes two places later.
TEST_F(Cli, SoxFiles) {
    if (!on_path("sox")) GTEST_SKIP() << "sox is not installed";
    for (const auto& c : soxes) {
        fs::remove_all(work);
        fs::create_directory(work);
        std::vector<std::string> make = {"sox"};
        make.insert(make.end(), c.make.begin(), c.make.end());
        ASSERT_EQ(tool(make).status, 0) << c.what;
        // The raw file holds the samples alone, without a header, so raw[m] is the byte at 44 + m
        // in the WAVE file.
        ASSERT_EQ(tool({"sox", "s.wav", "-t", "raw", "s.raw"}).status, 0) << c.what;
        const auto wav = bytes_of(work / "s.wav");
        const auto raw = bytes_of(work / "s.raw");

        const result r = run({"s.wav"});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        const auto gus = bytes_of(work / "s.GUS");
        ASSERT_EQ(gus.size(), wav.size() - 44) << c.what;
        // Not equality: RIFF pads an odd chunk to an even length, and the pad byte is converted
        // along with the data.
        ASSERT_GE(gus.size(), raw.size()) << c.what;
        // Only the top bit of an even byte flips. Samples 10 20 30 40 in hexadecimal become 90 hh
        // B0 20, where hh is the last header byte, wav[43], because byte 1 has no sample two
        // places before it.
        for (std::size_t m = 0; m < raw.size(); ++m) {
            const u8 want =
                m % 2 == 0 ? static_cast<u8>(raw[m] ^ 0x80) : (m >= 2 ? raw[m - 2] : wav[43]);
            ASSERT_EQ(gus[m], want) << c.what << ", byte " << m;
        }
    }
}

} // namespace
