// Faults and bad input for the three programs that write files, end to
// end, in one table. For
// every row: the status, stdout, a reason on stderr, and the folder exactly
// as it was (no output, no temporary file, an existing output untouched);
// for the rows that convert, only the output has changed.
#include "convert.h"
#include "modbuilder.h"
#include "names.h"
#include "run.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

struct tool {
    std::string name, path, ext, converting;
    std::string next; // what the call's later files say as they convert
    std::string in;   // the input each row names, "x" and its extension
    std::vector<std::string> options = {};
};

const tool& kstconv() {
    static const tool t{"kstconv",
                        program("KST_KSTCONV", KSTCONV_PATH),
                        ".KST",
                        "converting... please wait !\n",
                        "converting... please wait !\n",
                        "x.mod"};
    return t;
}

const tool& pcmprep() {
    static const tool t = [] {
        tool p{"PCMPREP", program("KST_PCMPREP", PCMPREP_PATH), ".GUS", "", "converting...\n",
               "x.wav"};
        temp_dir dir;
        p.converting = run(p.path, {"--version"}, dir.path()).out + "converting...\n";
        return p;
    }();
    return t;
}

// kst2mod keeps a MOD that is there, which may be the user's own; -f has it
// replaced as the others replace their outputs.
const tool& kst2mod() {
    static const tool t{"kst2mod", program("KST_KST2MOD", KST2MOD_PATH), ".MOD", "", "", "x.KST",
                        {"-f"}};
    return t;
}

bytes song() {
    return mod_builder().sample(1, "a", 3000).sample(2, "b", 1000).orders({0, 1}).bytes();
}
bytes wav() {
    return wavetest::wave(wavetest::noise(20001));
}
bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// Every file below the folder with its bytes ("/" for a folder).
std::map<std::string, bytes> snapshot(const temp_dir& dir) {
    std::map<std::string, bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        std::string name = fs::relative(e.path(), dir.path()).generic_string();
        if (e.is_regular_file()) {
            std::error_code ec;
            auto perms = fs::status(e.path(), ec).permissions();
            // A file the test made unreadable is compared by name only.
            files[name] =
                (perms & fs::perms::owner_read) != fs::perms::none ? read_file(e.path()) : bytes{};
        } else {
            files[name + "/"] = {};
        }
    }
    return files;
}

enum class out { none, not_found, converting };

struct fault_case {
    std::string what;
    const tool& t;
    std::string arg;
    std::function<void(const temp_dir&)> setup;
    int status;
    out stdout_is;
    std::string reason; // on stderr: the one line, or a warning when it converts
    run_options opt = {};
};

std::function<void(const temp_dir&)> file(const std::string& name, bytes b) {
    return [name, b](const temp_dir& d) {
        fs::create_directories((d / name).parent_path());
        write_file(d / name, b);
    };
}

run_options nobody() {
    run_options o;
    o.unprivileged = true;
    return o;
}

run_options fsize(std::uint64_t n) {
    run_options o;
    o.file_size_limit = n;
    return o;
}

std::vector<fault_case> cases() {
    const tool& k = kstconv();
    const tool& p = pcmprep();
    const tool& m = kst2mod();
    std::vector<fault_case> c;
    for (const tool* t : {&k, &p, &m}) {
        const std::string in = t->in;
        const bytes good = t == &k ? song() : t == &p ? wav() : convert(song()).module;
        c.push_back({"missing", *t, in, [](const temp_dir&) {}, 1, out::not_found,
                     "No such file or directory"});
        // The name on stderr as the user typed it, not as an 8-bit code page has it.
        const std::string odd = "m\xc3\xbcsik \xe2\x99\xab" + in.substr(1);
        c.push_back({"missing, named outside ASCII",
                     *t,
                     odd,
                     {},
                     1,
                     out::not_found,
                     t->name + ": " + odd + ": No such file or directory\n"});
        c.push_back({"directory", *t, in, [in](const temp_dir& d) { fs::create_directory(d / in); },
                     1, out::none, ": is a folder\n"});
        c.push_back({"fifo", *t, in, [in](const temp_dir& d) { mkfifo((d / in).c_str(), 0600); }, 1,
                     out::none, "not a regular file"});
        c.push_back({"unreadable", *t, in,
                     [in, good](const temp_dir& d) {
                         write_file(d / in, good);
                         fs::permissions(d / in, fs::perms::none);
                     },
                     1, out::not_found, "Permission denied", nobody()});
        c.push_back({"output folder not writable", *t, "ro/" + in,
                     [in, good, ext = t->ext](const temp_dir& d) {
                         fs::create_directory(d / "ro");
                         write_file(d / "ro" / in, good);
                         write_file(d / "ro" / ("x" + ext), bytes(77, 1));
                         fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                       fs::perms::others_read |
                                                       fs::perms::others_exec);
                     },
                     1, out::none, "Permission denied", nobody()});
        // The limits stay above what stdout takes, which they bind too, and
        // below every output (6403, 20001 and 7132 bytes).
        for (std::uint64_t limit : {200u, 2500u, 5000u})
            c.push_back({std::string("disk full after ") + std::to_string(limit) + " bytes", *t, in,
                         file(in, good), 1, out::converting, "File too large", fsize(limit)});
        // Windows has no reason of its own for a name longer than any it can
        // hold: wine says there is no such file.
        c.push_back({"argument of 5000 bytes",
                     *t,
                     std::string(4996, 'n') + in.substr(1),
                     {},
                     1,
                     out::not_found,
                     through_runner() ? "No such file or directory" : "File name too long"});
        c.push_back({"its own output", *t, "x" + t->ext, file("x" + t->ext, good), 1, out::none,
                     "is the file itself"});
        for (std::string name : {"my song", "m\xc3\xbcsik \xe2\x99\xab", "-x", "--"}) {
            std::string n = name + in.substr(1);
            if (n[0] == '-') n = "./" + n; // else an option
            c.push_back({"name " + n, *t, n, file(n, good), 0, out::converting, ""});
        }
    }
    for (std::size_t n : {0u, 1u, 43u, 44u, 1083u})
        c.push_back({std::to_string(n) + " bytes", k, "x.mod", file("x.mod", cut(song(), n)), 1,
                     out::none, "too short for a MOD"});
    c.push_back({"1084 bytes", k, "x.mod", file("x.mod", cut(song(), 1084)), 1, out::none,
                 "ends inside its pattern data"});
    c.push_back({"patterns cut short", k, "x.mod", file("x.mod", cut(song(), 1084 + 1500)), 1,
                 out::none, "ends inside its pattern data"});
    c.push_back({"sample data cut short", k, "x.mod",
                 file("x.mod", cut(song(), song().size() - 10)), 0, out::converting,
                 "warning: the sample data is 10 bytes short"});
    for (int pat : {64, 255})
        c.push_back({std::string("maxpat ") + std::to_string(pat), k, "x.mod",
                     file("x.mod", mod_builder().order(5, static_cast<std::uint8_t>(pat)).bytes()),
                     1, out::none, std::string("names pattern ") + std::to_string(pat)});
    for (const char* tag : {"1CHN", "2CHN", "3CHN", "5CHN", "6CHN", "7CHN", "8CHN", "9CHN",
                            "10CH", "16CH", "32CH", "02CH", "12CN", "FLT8", "CD61", "CD81",
                            "FA06", "FA08", "OKTA", "OCTA", "TDZ1", "TDZ2", "TDZ3"})
        c.push_back({std::string("tag ") + tag, k, "x.mod",
                     file("x.mod", mod_builder().tag(tag).bytes()), 1, out::none,
                     "not a 4-channel MOD"});
    c.push_back({"unknown tag", k, "x.mod",
                 file("x.mod", mod_builder().tag("ZZZZ").sample(31, "a", 100, 64).bytes()), 0,
                 out::converting, "warning: unknown format tag \"ZZZZ\""});
    // Cut inside its RIFF tag, or empty, a WAVE is too short.
    for (std::size_t n : {0u, 1u, 11u, 12u, 43u})
        c.push_back({std::to_string(n) + " bytes", p, "x.wav", file("x.wav", cut(wav(), n)), 1,
                     out::none,
                     n == 43 ? "too short for a WAVE file (43 bytes" : "too short for a WAVE"});
    c.push_back({"44 bytes", p, "x.wav", file("x.wav", cut(wav(), 44)), 0, out::converting, ""});
    const bytes module = convert(song()).module;
    c.push_back({"a MOD", m, "x.KST", file("x.KST", song()), 1, out::none,
                 "it is a MOD; kstconv converts it"});
    c.push_back(
        {"10 bytes", m, "x.KST", file("x.KST", cut(module, 10)), 1, out::none, "not a module"});
    c.push_back({"cut in its fixed part", m, "x.KST", file("x.KST", cut(module, 2000)), 1,
                 out::none, "malformed at offset 2000"});
    c.push_back({"cut in its track area", m, "x.KST", file("x.KST", cut(module, 2295)), 1,
                 out::none, "runs past the end"});
    c.push_back({"sample data cut short", m, "x.KST", file("x.KST", cut(module, module.size() - 1)),
                 1, out::none, "holds 3999 bytes"});
    c.push_back({"gzip", m, "x.KST", file("x.KST", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}), 1,
                 out::none, "it is a gzip file"}); // unpacked or not, as the build reads them
    return c;
}

// Rows that need the host's own limits (a file-size limit, another user):
// through a runner they would test the runner, not the program.
bool host_only(const fault_case& c) {
    return c.opt.file_size_limit || c.opt.unprivileged;
}

void check(const fault_case& c) {
    {
        SCOPED_TRACE(c.t.name + ": " + c.what);
        temp_dir dir;
        fs::permissions(dir.path(), fs::perms::all); // for the rows run as nobody
        if (c.setup) c.setup(dir);
        const std::string target =
            fs::path(*host::output_name(c.arg, c.t.ext)).lexically_normal().generic_string();
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(dir / target, ec)) &&
            fs::exists((dir / target).parent_path()))
            write_file(dir / target, bytes(5000, 0x5A)); // an older output
        const auto before = snapshot(dir);

        std::vector<std::string> args = c.t.options;
        args.push_back(c.arg);
        const auto r = run(c.t.path, args, dir.path(), c.opt);
        fs::permissions(dir / target, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions((dir / target).parent_path(), fs::perms::owner_all, fs::perm_options::add,
                        ec);

        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string want_out = c.stdout_is == out::none        ? ""
                                     : c.stdout_is == out::not_found ? "File not found !\n"
                                                                     : c.t.converting;
        EXPECT_EQ(r.out, want_out);
        if (c.status != 0) {
            EXPECT_EQ(r.err.rfind(c.t.name + ": ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        }
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        auto after = snapshot(dir);
        if (c.status == 0) {
            ASSERT_TRUE(after.count(target)) << target;
            EXPECT_NE(after[target], before.at(target));
            after[target] = before.at(target);
        }
        EXPECT_EQ(after, before) << "the folder changed";
    }
}

TEST(Faults, NothingIsLostAndEveryRefusalSaysWhy) {
    for (const auto& c : cases())
        if (!host_only(c)) check(c);
}

TEST(Faults, NothingIsLostUnderHostLimits) {
    if (through_runner()) GTEST_SKIP() << "file-size limits and other users are the host's";
    std::optional<std::string> why;
    for (const tool* t : {&kstconv(), &pcmprep(), &kst2mod()})
        if (!why) why = cannot_run_unprivileged(t->path);
    for (const auto& c : cases())
        if (host_only(c) && !(c.opt.unprivileged && why)) check(c);
    if (why) GTEST_SKIP() << "the rows run as another user: " << *why;
}

TEST(Faults, ConcurrentConversionsEachLeaveACompleteFile) {
    struct job {
        const tool& t;
        std::string in;
        bytes data, want;
    };
    const bytes mod = song(), w = wav();
    const job jobs[] = {{kstconv(), "song.mod", mod, convert(mod).module},
                        {pcmprep(), "tone.wav", w, wavetest::expected(w)}};
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.t.name);
        temp_dir dir;
        write_file(dir / j.in, j.data);
        std::vector<run_result> results(8);
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&] { r = run(j.t.path, {j.in}, dir.path()); });
        for (auto& th : threads) th.join();
        for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.err;
        const std::string target = *host::output_name(j.in, j.t.ext);
        EXPECT_EQ(read_file(dir / target), j.want);
        EXPECT_EQ(dir.entries().size(), 2u) << "no temporary file left";
    }
}

// Several files at once under a file-size limit: the large ones fail their
// writes late, the small ones convert, and one that gives a large one's
// output name waits for it and is written. Each reason comes in its file's
// turn, no temporary file is left and an older output stays as it was, as
// with the files converted one after the other.
TEST(Faults, SeveralAtOnceUnderAFileSizeLimit) {
    if (through_runner()) GTEST_SKIP() << "file-size limits are the host's";
    mod_builder large;
    for (int n = 1; n <= 4; ++n) large.sample(n, "big", 60000);
    const bytes big = large.bytes(), small = song(), old(5000, 0x5A);
    const std::vector<std::pair<std::string, bytes>> inputs = {{"big0.mod", big},
                                                               {"s0.mod", small},
                                                               {"beyond_the_horizon.mod", big},
                                                               {"beyond_the_sky.mod", small},
                                                               {"big1.mod", big},
                                                               {"s1.mod", small},
                                                               {"s2.mod", small},
                                                               {"s2.KST", old},
                                                               {"big2.mod", big},
                                                               {"big2.KST", old},
                                                               {"s3.mod", small}};
    const std::vector<std::string> args = {"big0.mod",
                                           "s0.mod",
                                           "beyond_the_horizon.mod",
                                           "beyond_the_sky.mod",
                                           "big1.mod",
                                           "s1.mod",
                                           "s2.mod",
                                           "big2.mod",
                                           "s3.mod"};
    const std::string too_large = ": File too large\n";
    const std::string want_err = "kstconv: big0.KST" + too_large + "kstconv: beyond_t.KST" +
                                 too_large + "kstconv: big1.KST" + too_large + "kstconv: big2.KST" +
                                 too_large;
    std::string want_out;
    for (std::size_t i = 0; i < args.size(); ++i) want_out += kstconv().converting;
    want_out += "kstconv: 9 files: 5 converted, 4 not written\n";
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        temp_dir dir;
        for (const auto& [name, data] : inputs) write_file(dir / name, data);
        auto want = snapshot(dir);
        for (const char* out : {"s0.KST", "beyond_t.KST", "s1.KST", "s2.KST", "s3.KST"})
            want[out] = convert(small).module;
        std::vector<std::string> all = {"-j", jobs};
        all.insert(all.end(), args.begin(), args.end());
        const auto r = run(kstconv().path, all, dir.path(), fsize(100000));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, want_out);
        EXPECT_EQ(r.err, want_err);
        EXPECT_EQ(snapshot(dir), want);
    }
}

// A read-only output is how its user keeps it: it is refused before
// anything is written or printed, by root too, whose writes no mode bit
// stops, and the call's other files convert all the same. The owner's write
// bit alone decides.
TEST(Faults, ReadOnlyOutputIsLeftAsItIs) {
    using p = fs::perms;
    struct ro_case {
        const char* what;
        std::string dir; // the input's folder, "" for here
        fs::perms mode;
        bool kept;
    };
    const ro_case cases[] = {
        {"read-only for all", "", p::owner_read | p::group_read | p::others_read, true},
        {"read-only for its owner alone", "", p::owner_read, true},
        {"in a folder", "music",
         p::owner_read | p::owner_exec | p::group_read | p::group_exec | p::others_read |
             p::others_exec,
         true},
        {"writable but unreadable: replaced", "", p::owner_write, false},
    };
    const bytes old(77, 0x5A);
    for (const tool* t : {&kstconv(), &pcmprep()}) {
        const bool mod = t == &kstconv();
        const bytes good = mod ? song() : wav();
        const bytes want = mod ? convert(good).module : wavetest::expected(good);
        const std::string other = mod ? "other.mod" : "other.wav";
        const std::string other_out = *host::output_name(other, t->ext);
        for (const auto& c : cases) {
            SCOPED_TRACE(t->name + ": " + c.what);
            const std::string in =
                (c.dir.empty() ? "" : c.dir + "/") + (mod ? "SONG.MOD" : "A.WAV");
            const std::string target = *host::output_name(in, t->ext);
            temp_dir dir;
            file(in, good)(dir);
            write_file(dir / other, good);
            write_file(dir / target, old);
            fs::permissions(dir / target, c.mode);

            const auto r = run(t->path, {in, other}, dir.path());
            const fs::perms mode = fs::status(dir / target).permissions();
            fs::permissions(dir / target, p::owner_all, fs::perm_options::add);

            EXPECT_EQ(r.status, c.kept ? 1 : 0);
            EXPECT_EQ(r.out,
                      c.kept ? t->converting + t->name + ": 2 files: 1 converted, 1 name taken\n"
                             : t->converting + t->next + t->name + ": 2 files: 2 converted\n");
            // A plain WAVE file converted has its rate said.
            auto note = [&](const std::string& f) {
                return mod ? std::string()
                           : t->name + ": " + f +
                                 ": 22050 Hz, 16-bit mono: converted as it stands\n";
            };
            EXPECT_EQ(r.err, c.kept ? t->name + ": " + in + ": " + target +
                                          " is read-only; it is left as it is\n" + note(other)
                                    : note(in) + note(other));
            if (c.kept) {
                EXPECT_EQ(mode, c.mode);
                EXPECT_EQ(read_file(dir / target), old);
            } else {
                EXPECT_EQ(read_file(dir / target), want);
            }
            EXPECT_EQ(read_file(dir / other_out), want);
            std::map<std::string, bytes> files = snapshot(dir);
            std::vector<std::string> names;
            for (const auto& f : files) names.push_back(f.first);
            std::vector<std::string> left = {in, other, target, other_out};
            if (!c.dir.empty()) left.push_back(c.dir + "/");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(names, left) << "no temporary file left";
        }
    }
}

// A tmpfs of the test's own, mounted at the folder in a mount namespace of
// the test process's own, so that nothing outside sees it and it cannot
// outlive the process; unmounted at the end of scope. why says what
// stopped it (it takes root's right to mount).
class own_tmpfs {
  public:
    own_tmpfs(const fs::path& at, const char* options) : at_(at) {
        if (::unshare(CLONE_NEWNS) != 0)
            why = std::string("no mount namespace of its own: ") + std::strerror(errno);
        // Our mounts must not reach the namespace we came from.
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            why = std::string("cannot keep its mounts private: ") + std::strerror(errno);
        else if (::mount("kst-test", at.c_str(), "tmpfs", 0, options) != 0)
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~own_tmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    own_tmpfs(const own_tmpfs&) = delete;
    own_tmpfs& operator=(const own_tmpfs&) = delete;
    std::optional<std::string> why;

  private:
    fs::path at_;
    bool mounted_ = false;
};

// Writes name until the file system holding it has no block left.
void fill(const fs::path& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// A disk that fills up while an older output still holds its room: the
// user, who sees room enough for one of them, learns that both needed it.
// Without an older file the reason stays the system's own.
// A signal that stops a conversion mid-write leaves the folder as it was:
// the temporary file is removed and the older output kept, and the status
// is 128 plus the signal's number. The older output makes the new one a
// named temporary file, which is what a signal could leave behind.
TEST(Faults, ASignalMidWriteLeavesNothing) {
    if (through_runner()) GTEST_SKIP() << "signals are the host's";
    // 8-bit mono into twice its size: long enough a write to be caught in.
    bytes big = wavetest::wave_header(96u << 20, 1, 8);
    big.resize(big.size() + (96u << 20), 0x80);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        temp_dir dir;
        write_file(dir / "big.wav", big);
        write_file(dir / "big.GUS", bytes(1000, 0x5A));
        const auto before = snapshot(dir);
        run_options o;
        o.signal = run_options::signal_at{sig, [&] {
                                              for (const auto& n : dir.entries())
                                                  if (n.ends_with(".tmp")) return true;
                                              return false;
                                          }};
        const auto r = run(pcmprep().path, {"big.wav"}, dir.path(), o);
        EXPECT_EQ(r.status, 128 + sig) << r.err;
        EXPECT_EQ(snapshot(dir), before) << "the folder changed";
    }
}

TEST(Faults, FullDiskSaysWhetherTheOldFileHeldItsRoom) {
    if (through_runner()) GTEST_SKIP() << "a file system of the test's own is the host's";
    struct full_case {
        const tool& t;
        bool older;
        std::string err;
    };
    const full_case cases[] = {
        {kstconv(), true,
         "kstconv: x.KST: No space left on device; replacing it needs room for the old and "
         "the new module at once\n"},
        {kstconv(), false, "kstconv: x.KST: No space left on device\n"},
        {pcmprep(), true,
         "PCMPREP: x.GUS: No space left on device; replacing it needs room for the old and "
         "the new .GUS file at once\n"},
        {pcmprep(), false, "PCMPREP: x.GUS: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.name + (c.older ? ", replacing" : ", a new file"));
        temp_dir dir;
        own_tmpfs full(dir.path(), "size=1m");
        if (full.why) GTEST_SKIP() << "needs a full file system of its own: " << *full.why;
        const bool mod = &c.t == &kstconv();
        const std::string in = mod ? "x.mod" : "x.wav";
        write_file(dir / in, mod ? song() : wav());
        if (c.older) write_file(dir / *host::output_name(in, c.t.ext), bytes(5000, 0x5A));
        fill(dir / "filler");
        const auto before = snapshot(dir);

        const auto r = run(c.t.path, {in}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.t.converting);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(snapshot(dir), before) << "the folder changed";
    }
}

} // namespace
