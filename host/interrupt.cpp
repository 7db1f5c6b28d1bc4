#include "interrupt.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

// Fixed room, read by the handler without a lock or an allocation.
constexpr int most = 256;
constexpr std::size_t longest = 1024;
std::array<std::array<char, longest>, most> names;
std::array<std::atomic<bool>, most> taken;
std::array<std::atomic<bool>, most> live; // its name whole

void remove_all() {
    for (int i = 0; i < most; ++i) {
        if (!live[static_cast<std::size_t>(i)].load(std::memory_order_acquire)) continue;
        const char* name = names[static_cast<std::size_t>(i)].data();
#ifdef _WIN32
        wchar_t wide[longest];
        if (::MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(longest)) > 0)
            ::DeleteFileW(wide);
#else
        ::unlink(name);
#endif
    }
}

#ifdef _WIN32
BOOL WINAPI on_ctrl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    remove_all();
    ::ExitProcess(128 + (event == CTRL_C_EVENT ? SIGINT : 21)); // SIGBREAK
    return TRUE;
}
#else
void on_signal(int sig) {
    remove_all();
    ::_exit(128 + sig);
}
#endif

} // namespace

void remove_on_signal() {
#ifdef _WIN32
    ::SetConsoleCtrlHandler(on_ctrl, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = on_signal;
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
        std::memcpy(names[k].data(), path.c_str(), path.size() + 1);
        live[k].store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void forget_temp(int note) {
    if (note < 0) return;
    const auto k = static_cast<std::size_t>(note);
    live[k].store(false, std::memory_order_release);
    taken[k].store(false, std::memory_order_release);
}

} // namespace host
