// Standard output and error carry fixed texts whose bytes scripts and tests
// compare. The Windows C runtime opens them in text mode, which would turn
// every "\n" into "\r\n"; every program calls this before it prints.
#pragma once

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

namespace plat {

inline void binary_console() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

} // namespace plat
