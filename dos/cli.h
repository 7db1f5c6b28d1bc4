// The command line both DOS programs share: one file name, the banner and
// usage for no argument or --help, the banner for --version, and
// "<program>: <file>: <reason>" on stderr with status 1.
#pragma once

#include "dos.h"
#include "fixedtext.h"

#include <string_view>

namespace dos {

struct program {
    std::string_view name;
    std::string_view banner;
    std::string_view usage;
};

// The status to end with, or -1 when argv[1] names the file to convert.
inline int start(const program& p, int argc, char** argv) {
    if (argc == 2) {
        const std::string_view a = argv[1];
        if (a == "--help" || a == "-h") {
            out(p.banner);
            out(p.usage);
            return 0;
        }
        if (a == "--version") {
            out(p.banner);
            return 0;
        }
    }
    if (argc != 2) {
        out(p.banner);
        out(p.usage);
        return 2;
    }
    return -1;
}

// One line on stderr: "<program>: <file>: <what><reason>".
inline void say(const program& p, std::string_view file, std::string_view what,
                std::string_view reason) {
    plat::fixed_text<700> line;
    line << p.name << ": " << file << ": " << what << reason << "\n";
    err(line.view());
}

inline int fail(const program& p, std::string_view file, std::string_view reason) {
    say(p, file, "", reason);
    return 1;
}

} // namespace dos
