#include "interrupt.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace host {

namespace {

// Fixed room, read by the handler without a lock or an allocation: twice
// the outputs that a call of 64 files at once keeps waiting for their
// turns (batch.cpp's ring).
constexpr int most = 512;
constexpr std::size_t longest = 1024;
std::array<std::array<char, longest>, most> names;
std::array<std::atomic<bool>, most> taken;
std::array<std::atomic<bool>, most> live; // its name whole

// 128 plus the number of the signal that ends the program, once one came:
// the first stands.
std::atomic<int> ending{0};
// Whether an output is being put in place and said (hold_signals), and on
// this thread.
std::atomic<bool> holding{false};
thread_local bool held_here = false;
// Threads between a temporary file's note and its making (made_temp): an
// end meanwhile waits for them, as the kernel makes a file that a call on
// its way asked for even as the program ends, after the handler removed
// what was noted.
std::atomic<int> making{0};
std::array<std::atomic<bool>, most> being_made;
// This thread's own: an end on it waits for no file it is making itself.
// Counted first and uncounted last, for a handler that comes between.
thread_local std::atomic<int> making_here{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void remove_file(const char* name) {
#ifdef _WIN32
    wchar_t wide[longest];
    if (::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(longest)) > 0)
        ::DeleteFileW(wide);
#else
    ::unlink(name);
#endif
}

void remove_all() {
    for (int i = 0; i < most; ++i)
        if (live[static_cast<std::size_t>(i)].load())
            remove_file(names[static_cast<std::size_t>(i)].data());
}

// The making of the file noted is over, or was never begun.
void ended_making(int note) {
    if (!being_made[static_cast<std::size_t>(note)].exchange(false)) return;
    --making;
    --making_here;
}

[[noreturn]] void end_now(int code) {
    while (making > making_here) {
#ifdef _WIN32
        ::Sleep(0);
#else
        ::sched_yield();
#endif
    }
    remove_all();
#ifdef _WIN32
    ::ExitProcess(static_cast<UINT>(code));
#else
    ::_exit(code);
#endif
}

[[noreturn]] void wait_for_end() {
    for (;;) {
#ifdef _WIN32
        ::Sleep(INFINITE);
#else
        ::pause();
#endif
    }
}

// Messages that cannot go out (a pipe that nobody reads) hold the end a
// second at most: then the program ends all the same.
constexpr unsigned most_held_ms = 1000;

#ifndef _WIN32
void on_alarm(int) {
    end_now(ending);
}
#endif

// A signal's end, unless an output is being put in place and said: then
// the thread doing so ends the program once it is done. The checks of
// ending and holding on either side see each other's stores (sequentially
// consistent), so no output is put in place after a signal ended the
// program, nor the program ended between an output put and said.
void on_end(int code) {
    int none = 0;
    ending.compare_exchange_strong(none, code);
    if (!holding) end_now(ending);
#ifdef _WIN32
    // The handler's own thread, which may wait; the system would end the
    // program as it returns from a closed console.
    for (unsigned ms = 0; holding && ms < most_held_ms; ms += 10) ::Sleep(10);
    end_now(ending);
#else
    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    ::alarm(most_held_ms / 1000);
#endif
}

#ifdef _WIN32
BOOL WINAPI on_ctrl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    on_end(128 + (event == CTRL_C_EVENT ? SIGINT : 21)); // SIGBREAK
    return TRUE;
}
#else
void on_signal(int sig) {
    on_end(128 + sig);
}
#endif

} // namespace

void remove_on_signal() {
#ifdef _WIN32
    ::SetConsoleCtrlHandler(on_ctrl, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    // A signal held while an output is put in place and said returns to
    // the writing of the messages, which goes on.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller had ignored (nohup) stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
#endif
}

int note_temp(const std::string& path) {
    if (path.size() >= longest) return -1;
    for (int i = 0; i < most; ++i) {
        const auto k = static_cast<std::size_t>(i);
        bool free = false;
        if (!taken[k].compare_exchange_strong(free, true)) continue;
        // Counted before ending is looked at, as end_now looks at the count
        // after ending is set: no file is begun once an end has counted.
        ++making_here;
        ++making;
        being_made[k] = true;
        if (ending && !held_here) {
            ended_making(i);
            wait_for_end();
        }
        std::memcpy(names[k].data(), path.c_str(), path.size() + 1);
        live[k] = true;
        return i;
    }
    return -1;
}

void made_temp(int note) {
    if (note < 0) return;
    if (ending && !held_here) {
        // The end may have looked before the file was there.
        remove_file(names[static_cast<std::size_t>(note)].data());
        ended_making(note);
        wait_for_end();
    }
    ended_making(note);
}

void forget_temp(int note) {
    if (note < 0) return;
    ended_making(note);
    const auto k = static_cast<std::size_t>(note);
    live[k] = false;
    taken[k] = false;
}

void hold_signals() {
    held_here = true;
    holding.store(true);
    if (const int code = ending.load()) end_now(code);
}

void let_signals() {
    holding.store(false);
    held_here = false;
    if (const int code = ending.load()) end_now(code);
}

} // namespace host
