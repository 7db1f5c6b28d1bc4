// A call of many files, a few at once, stopped by a signal at any moment:
// on disk stand exactly the outputs it said it wrote, which are those of
// the first files named; every later file's older output is as it was,
// byte for byte, and no temporary file is left. What it said is what the
// same call one file after the other says of those first files. Messages
// that cannot go out hold the end no longer than a moment.
#include "convert.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

// Enough that the call is still on its way at every moment below.
constexpr int files = 1200;

std::string number(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "%04d", i);
    return b;
}

// Songs that differ from each other by title, each said differently: every
// seventh with a position jump (a warning before its output is begun),
// every fifth with a sample that says "no loop" with a repeat length of 0
// (a note once it is written).
bytes song(int i) {
    mod_builder b;
    b.title("song " + number(i)).sample(1, "lead", 2000 + 16 * (i % 50));
    if (i % 5 == 1) b.sample(2, "pad", 1000, 64, 0, 0);
    if (i % 7 == 3) b.orders({0, 1}).cell(0, 63, 1, 0, 0, 0x0B, 0x00);
    return b.bytes();
}

// Every 97th file is refused.
bool refused(int i) {
    return i % 97 == 13;
}

// The modules kst2mod reads, each with a title longer than a MOD holds: a
// warning for each.
bytes module(int i) {
    bytes m = convert(song(i)).module;
    const std::string title = "module " + number(i) + " of a title too long";
    std::copy(title.begin(), title.end(), m.begin() + 15);
    return m;
}

struct tool {
    std::string name, path, in_ext, out_ext;
    std::vector<std::string> options;
    bool texts; // says a line on standard output for each file it converts
    std::function<bytes(int)> input, older;
};

const tool& kstconv() {
    static const tool t{"kstconv",
                        program("KST_KSTCONV", KSTCONV_PATH),
                        ".mod",
                        ".KST",
                        {},
                        true,
                        [](int i) { return refused(i) ? bytes(100, 0) : song(i); },
                        [](int i) { return convert(song(i + 1)).module; }};
    return t;
}

// Without -f, kst2mod keeps a MOD that stands there.
const tool& kst2mod() {
    static const tool t{"kst2mod",
                        program("KST_KST2MOD", KST2MOD_PATH),
                        ".KST",
                        ".MOD",
                        {"-f"},
                        false,
                        [](int i) { return refused(i) ? bytes(100, 0) : module(i); },
                        [](int i) { return song(i + 1); }};
    return t;
}

// Every tenth file has an older output of another song, which a signal
// before its turn must leave as it is.
bool has_older(int i) {
    return i % 10 == 5;
}

std::string input_name(const tool& t, int i) {
    return "in/s" + number(i) + t.in_ext;
}
std::string output_name(const tool& t, int i) {
    return "out/s" + number(i) + t.out_ext;
}

// A folder for the call: its inputs, and its output folder with the older
// outputs.
fs::path lay_out(const temp_dir& dir, const tool& t) {
    const fs::path call = dir / "call";
    fs::create_directories(call / "in");
    fs::create_directories(call / "out");
    for (int i = 0; i < files; ++i) {
        write_file(call / input_name(t, i), t.input(i));
        if (has_older(i)) write_file(call / output_name(t, i), t.older(i));
    }
    return call;
}

std::vector<std::string> args(const tool& t, const std::string& jobs) {
    std::vector<std::string> a = t.options;
    a.insert(a.end(), {"-j", jobs, "-d", "out"});
    for (int i = 0; i < files; ++i) a.push_back(input_name(t, i));
    return a;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::map<std::string, bytes> outputs(const fs::path& call) {
    std::map<std::string, bytes> m;
    for (const auto& e : fs::directory_iterator(call / "out"))
        m["out/" + e.path().filename().string()] = read_file(e.path());
    return m;
}

// What one after the other says, line by line, each with the number of
// the file it is said of (files for the summary after them all).
struct lines {
    std::vector<std::pair<int, std::string>> each;

    // Lines of their own naming their file ("kstconv: in/s0013.mod: ..."
    // or its output "out/s0013.KST"); others stand for the next file that
    // is written (kstconv's "converting... please wait !").
    lines(const tool& t, const std::string& said, const std::vector<int>& written) {
        std::size_t next = 0;
        for (std::size_t at = 0; at < said.size();) {
            const std::size_t end = said.find('\n', at);
            const std::string l = said.substr(at, end - at + 1);
            at = end + 1;
            const std::string own = t.name + ": ";
            int file = files;
            if (l.starts_with(own)) {
                const std::size_t s = l.find("/s", own.size());
                if (s != std::string::npos && s < l.find(": ", own.size()))
                    file = std::stoi(l.substr(s + 2, 4));
            } else if (next < written.size()) {
                file = written[next++];
            }
            each.emplace_back(file, l);
        }
    }

    // What is said of the first n files.
    std::string of_first(int n) const {
        std::string s;
        for (const auto& [file, l] : each)
            if (file < n) s += l;
        return s;
    }
};

// The moments a signal comes at.
struct moment {
    const char* what;
    const tool& t;
    int sig;
    int said = 0;      // once this many lines are said on the tool's own stream
    bool temp = false; // or once a temporary file stands in the output folder
};

TEST(Interrupted, WrittenIsWhatWasSaid) {
    if (through_runner()) GTEST_SKIP() << "signals are the host's";
    const moment moments[] = {
        {"as the first file is said", kstconv(), SIGINT, 1},
        {"a few files in", kstconv(), SIGTERM, 20},
        {"a tenth of the way", kstconv(), SIGHUP, files / 10},
        {"a third of the way", kstconv(), SIGINT, files / 3},
        {"while an older module is being replaced", kstconv(), SIGTERM, 0, true},
        {"as the first module is said", kst2mod(), SIGINT, 1},
        {"a third of the modules", kst2mod(), SIGHUP, files / 3},
        {"while an older MOD is being replaced", kst2mod(), SIGINT, 0, true},
    };
    // What the same call says and writes one file after the other.
    struct reference {
        lines out, err;
        std::map<int, bytes> written;
    };
    std::map<const tool*, reference> refs;
    for (const tool* t : {&kstconv(), &kst2mod()}) {
        temp_dir dir;
        const fs::path call = lay_out(dir, *t);
        run_options o;
        o.stdout_to = dir / "said";
        o.merged = !t->texts;
        const auto r = run(t->path, args(*t, "1"), call, o);
        ASSERT_EQ(r.status, 1) << t->name << ": " << r.err; // the refused files
        std::map<int, bytes> written;
        std::vector<int> order;
        for (int i = 0; i < files; ++i) {
            const fs::path p = call / output_name(*t, i);
            if (refused(i)) continue;
            written[i] = read_file(p);
            order.push_back(i);
        }
        refs.emplace(
            t, reference{lines(*t, slurp(dir / "said"), order), lines(*t, r.err, order), written});
    }
    const auto stop_at = [&](const moment& m) {
        const reference& ref = refs.at(&m.t);
        temp_dir dir;
        const fs::path call = lay_out(dir, m.t);
        const fs::path said = dir / "said";
        run_options o;
        o.stdout_to = said;
        o.merged = !m.t.texts;
        o.signal = run_options::signal_at{m.sig, [&] {
                                              if (m.temp) {
                                                  for (const auto& e :
                                                       fs::directory_iterator(call / "out"))
                                                      if (e.path().extension() == ".tmp")
                                                          return true;
                                                  return false;
                                              }
                                              const std::string s = slurp(said);
                                              return std::count(s.begin(), s.end(), '\n') >= m.said;
                                          }};
        const auto r = run(m.t.path, args(m.t, "8"), call, o);
        ASSERT_EQ(r.status, 128 + m.sig) << "the call ended before the moment";
        const std::string out = slurp(said);

        // The files said: the first n, for the one n whose lines are those said.
        std::vector<int> said_files;
        for (int n = 0; n <= files; ++n)
            if (ref.out.of_first(n) == out && ref.err.of_first(n) == r.err) said_files.push_back(n);
        const auto count = [](const std::string& l) {
            return std::count(l.begin(), l.end(), '\n');
        };
        ASSERT_FALSE(said_files.empty())
            << "what was said (" << count(out) << " lines on standard output, " << count(r.err)
            << " on standard error) is not what one after the other says of its first files";
        const int n = said_files.back();
        EXPECT_LT(n, files);
        if (m.t.texts) {
            EXPECT_GE(n, m.said);
        }

        // On disk: their outputs, and every later file's older output.
        std::map<std::string, bytes> want;
        for (int i = 0; i < files; ++i) {
            if (i < n && ref.written.contains(i))
                want[output_name(m.t, i)] = ref.written.at(i);
            else if (has_older(i))
                want[output_name(m.t, i)] = m.t.older(i);
        }
        const auto got = outputs(call);
        EXPECT_EQ(got.size(), want.size()) << n << " files said";
        for (const auto& [name, b] : got) {
            if (!want.contains(name)) {
                ADD_FAILURE() << name << " was written, not said (" << n << " files said)";
            } else if (b != want.at(name)) {
                ADD_FAILURE() << name << " is not what was said of it (" << n << " files said)";
            }
        }
        for (const auto& [name, b] : want)
            if (!got.contains(name)) ADD_FAILURE() << name << " was said, not written";
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.t.name + ", " + m.what);
        stop_at(m);
    }
}

// Messages that cannot go out, to a pipe that nobody reads, hold a signal's
// end a second at most: the call ends with the signal's status all the
// same, and leaves no temporary file.
TEST(Interrupted, StandardOutputNobodyReadsHoldsTheEndAMomentOnly) {
    if (through_runner()) GTEST_SKIP() << "signals are the host's";
    const tool& t = kstconv();
    temp_dir dir;
    const fs::path call = lay_out(dir, t);
    const fs::path said = dir / "said";
    ASSERT_EQ(::mkfifo(said.c_str(), 0600), 0);
    // Opened here and never read: one page of room, which the call fills.
    const int pipe = ::open(said.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    ::fcntl(pipe, F_SETPIPE_SZ, 4096);
    // Should the call never end, the pipe is closed after a while: it
    // ends by SIGPIPE, which fails the test.
    std::atomic<bool> over{false};
    std::thread watchdog([&] {
        for (int ms = 0; ms < 15000 && !over; ms += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!over) ::close(pipe);
    });
    run_options o;
    o.stdout_to = said;
    // Once the pipe is full and has not changed for a while: the call
    // waits to write a file's messages, its output put in place.
    int last = -1;
    auto since = std::chrono::steady_clock::now();
    o.signal = run_options::signal_at{SIGINT, [&] {
                                          int held = 0;
                                          if (::ioctl(pipe, FIONREAD, &held) != 0) return false;
                                          const auto now = std::chrono::steady_clock::now();
                                          if (held != last) {
                                              last = held;
                                              since = now;
                                          }
                                          return held >= 4096 - 64 &&
                                                 now - since > std::chrono::milliseconds(50);
                                      }};
    const auto start = std::chrono::steady_clock::now();
    const auto r = run(t.path, args(t, "8"), call, o);
    const auto took = std::chrono::steady_clock::now() - start;
    over = true;
    watchdog.join();
    ::close(pipe);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_LT(took, std::chrono::seconds(10));
    for (const auto& e : fs::directory_iterator(call / "out"))
        EXPECT_NE(e.path().extension(), ".tmp") << e.path().filename() << " was left";
}

} // namespace
