/*
 * On Windows, switches both output streams to binary and swaps argc and argv for a UTF-8 copy of
 * the command line; elsewhere it changes nothing.
 */
#include "console.h"

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>
#endif

namespace plat {

#ifdef _WIN32
namespace {

std::string utf8(const wchar_t* w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // n counts the NUL: 1 is an empty text, 0 a failed call, and both give an empty string.
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.pop_back(); // the terminating NUL
    return s;
}

} // namespace
#endif

void init_process(int& argc, char**& argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!wide) return; // keep the ANSI arguments: better than none
    // Static, because argv points into these after the return.
    static std::vector<std::string> args;
    static std::vector<char*> ptrs;
    args.clear();
    for (int i = 0; i < n; ++i) args.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    ptrs.clear();
    // Taken only once args is full: growing it may move the strings and leave earlier pointers
    // dangling.
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    argc = n;
    argv = ptrs.data();
#else
    (void)argc;
    (void)argv;
#endif
}

} // namespace plat
