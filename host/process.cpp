#include "process.h"

#ifdef _WIN32
#include "names.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <windows.h>

#include <shellapi.h>
#endif

namespace host {

#ifdef _WIN32
namespace {

std::string utf8(const wchar_t* w) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.pop_back(); // the terminating NUL
    return s;
}

// Windows leaves wildcards to the program: cmd.exe hands "*.mod" over as
// typed. Adds the files the pattern matches in its own folder, sorted, each
// with that folder in front as the user wrote it; or the pattern as it
// stands when it matches none, so that it is reported as not found.
void expand(const wchar_t* pattern, std::vector<std::string>& args) {
    std::string arg = utf8(pattern);
    const std::string dir = arg.substr(0, file_name_start(arg, plat::name_rules::dos));
    std::vector<std::string> found;
    WIN32_FIND_DATAW f;
    HANDLE h = ::FindFirstFileExW(pattern, FindExInfoBasic, &f, FindExSearchNameMatch, nullptr, 0);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            // Folders, "." and ".." among them, are no files to convert.
            if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(dir + utf8(f.cFileName));
        } while (::FindNextFileW(h, &f));
        ::FindClose(h);
    }
    if (found.empty()) {
        args.push_back(std::move(arg));
        return;
    }
    std::sort(found.begin(), found.end());
    args.insert(args.end(), found.begin(), found.end());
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
    static std::vector<std::string> args;
    static std::vector<char*> ptrs;
    args.clear();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && std::wcspbrk(wide[i], L"*?"))
            expand(wide[i], args);
        else
            args.push_back(utf8(wide[i]));
    }
    ::LocalFree(wide);
    ptrs.clear();
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = ptrs.data();
#else
    (void)argc;
    (void)argv;
#endif
}

} // namespace host
