// Files converted a few at once: what each says comes whole and in the
// order of the files, its end is seen in that order on the calling thread,
// and no more run at once than asked.
#include "batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const drv::program prog{"t", "", ""};

// What f wrote on standard output and error, both into one file in the
// order written, as a terminal shows them.
std::string said(const std::function<void()>& f) {
    std::fflush(stdout);
    std::FILE* tmp = std::tmpfile();
    const int out = ::dup(1), err = ::dup(2);
    ::dup2(::fileno(tmp), 1);
    ::dup2(::fileno(tmp), 2);
    f();
    std::fflush(stdout);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
    std::string s;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;) s += static_cast<char>(c);
    std::fclose(tmp);
    return s;
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Twelve files: every fourth is refused in its first part, every fourth
// fails in the rest; the rests end in the reverse order of the files.
TEST(Batch, EachFileSaysItsAllInItsTurn) {
    static constexpr int files = 12;
    std::string want;
    std::vector<int> want_ended;
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        want += "opened " + n + "\nt: " + n + ": first\n";
        if (i % 4 == 3) continue;
        want += "converting " + n + " t: " + n + ": rest\n\n";
        want_ended.push_back(i);
    }
    for (unsigned jobs : {1u, 3u, 8u}) {
        SCOPED_TRACE(jobs);
        std::vector<int> ended;
        std::vector<int> statuses;
        bool ended_here = true;
        int status = -1;
        const auto main_thread = std::this_thread::get_id();
        const std::string got = said([&] {
            host::batch b(jobs);
            for (int i = 0; i < files; ++i) {
                b.next([&, i] {
                    const std::string n = std::to_string(i);
                    host::out(("opened " + n + "\n").c_str());
                    host::say(prog, n + ": first");
                    if (i % 4 == 3) return host::failed;
                    b.later(
                        [i, n] {
                            pause_ms(2 * (files - i));
                            host::out(("converting " + n + " ").c_str());
                            host::say(prog, n + ": rest");
                            host::out("\n");
                            return i % 4 == 2 ? host::failed : host::ok;
                        },
                        [&, i](int st) {
                            ended.push_back(i);
                            statuses.push_back(st);
                            ended_here &= std::this_thread::get_id() == main_thread;
                        });
                    return host::ok;
                });
            }
            status = b.finish();
        });
        EXPECT_EQ(got, want);
        EXPECT_EQ(ended, want_ended);
        for (std::size_t k = 0; k < ended.size(); ++k)
            EXPECT_EQ(statuses[k], ended[k] % 4 == 2 ? host::failed : host::ok) << ended[k];
        EXPECT_TRUE(ended_here);
        EXPECT_EQ(status, host::failed);
    }
}

// A file's put comes in its turn, on whichever thread: once every earlier
// file's messages are out, just before its own. What it says is said with
// the file's messages, and its status is the file's.
TEST(Batch, EachPutComesInItsTurn) {
    static constexpr int files = 40;
    std::string want;
    std::vector<std::size_t> starts; // where each file's messages begin
    for (int i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        starts.push_back(want.size());
        want += "t: " + n + ": rest\n";
        if (i % 3 == 0) want += "t: " + n + ": put\n";
    }
    for (unsigned jobs : {1u, 3u, 8u}) {
        SCOPED_TRACE(jobs);
        std::mutex m;
        std::vector<int> put;
        std::vector<long> out_before(files, -1);
        std::vector<int> statuses(files, -1);
        int status = -1;
        const std::string got = said([&] {
            host::batch b(jobs);
            for (int i = 0; i < files; ++i) {
                b.next([&, i] {
                    const std::string n = std::to_string(i);
                    b.later(
                        [i, n] {
                            pause_ms(i % 5);
                            host::say(prog, n + ": rest");
                            return host::ok;
                        },
                        [&, i](int st) { statuses[static_cast<std::size_t>(i)] = st; },
                        [&, i, n](int st) {
                            const std::lock_guard<std::mutex> lk(m);
                            put.push_back(i);
                            // Standard output and error share the file.
                            out_before[static_cast<std::size_t>(i)] = ::lseek(1, 0, SEEK_CUR);
                            if (i % 3 == 0) host::say(prog, n + ": put");
                            return i % 4 == 0 ? host::failed : st;
                        });
                    return host::ok;
                });
            }
            status = b.finish();
        });
        EXPECT_EQ(got, want);
        for (int i = 0; i < files; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(put[k], i);
            // With one job a file's messages go out as they come.
            if (jobs > 1) {
                EXPECT_EQ(out_before[k], static_cast<long>(starts[k])) << i;
            }
            EXPECT_EQ(statuses[k], i % 4 == 0 ? host::failed : host::ok) << i;
        }
        EXPECT_EQ(status, host::failed);
    }
}

TEST(Batch, StatusIsOkWhenEveryFileWas) {
    for (unsigned jobs : {1u, 4u}) {
        host::batch b(jobs);
        for (int i = 0; i < 10; ++i)
            b.next([&] {
                b.later([] { return host::ok; }, [](int) {});
                return host::ok;
            });
        b.next([] { return host::ok; });
        EXPECT_EQ(b.finish(), host::ok) << jobs;
    }
}

// The workers are a fixed few, whatever the number of files; with one job
// every file is converted on the calling thread.
TEST(Batch, NoMoreAtOnceThanAsked) {
    for (unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::atomic<int> running{0}, most{0};
        std::atomic<bool> elsewhere{false};
        const auto main_thread = std::this_thread::get_id();
        host::batch b(jobs);
        for (int i = 0; i < 40; ++i)
            b.next([&] {
                b.later(
                    [&] {
                        const int now = ++running;
                        int m = most;
                        while (now > m && !most.compare_exchange_weak(m, now)) {
                        }
                        if (std::this_thread::get_id() != main_thread) elsewhere = true;
                        pause_ms(3);
                        --running;
                        return host::ok;
                    },
                    [](int) {});
                return host::ok;
            });
        b.finish();
        EXPECT_LE(most, static_cast<int>(jobs));
        if (jobs > 1) {
            EXPECT_GT(most, 1);
        }
        EXPECT_EQ(elsewhere, jobs > 1);
    }
}

// A file that depends on earlier ones waits for them from its first part:
// they have ended, and said what they had to, before it goes on.
TEST(Batch, FinishThroughEndsThoseBefore) {
    std::vector<int> ended;
    std::vector<int> seen; // what had ended when file 5 went on
    bool busy_before = false;
    std::size_t number = 0;
    const std::string got = said([&] {
        host::batch b(4);
        for (int i = 0; i < 8; ++i)
            b.next([&, i] {
                if (i == 5) {
                    number = b.count();
                    busy_before = b.busy();
                    b.finish_through(2);
                    seen = ended;
                    host::say(prog, "5 went on");
                }
                b.later(
                    [i] {
                        pause_ms(i < 3 ? 20 : 1);
                        host::say(prog, std::to_string(i));
                        return host::ok;
                    },
                    [&, i](int) { ended.push_back(i); });
                return host::ok;
            });
        b.finish();
    });
    EXPECT_EQ(number, 5u);
    EXPECT_TRUE(busy_before);
    ASSERT_GE(seen.size(), 3u);
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<int>(k));
    EXPECT_EQ(got, "t: 0\nt: 1\nt: 2\nt: 3\nt: 4\nt: 5 went on\nt: 5\nt: 6\nt: 7\n");
    EXPECT_EQ(ended, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

} // namespace
