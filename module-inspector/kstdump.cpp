// kstdump: shows a module and checks that it is well formed.
#include "cli.h"
#include "console.h"
#include "kstread.h"
#include "show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef KST_VERSION
// Has to be a string literal, also when the build defines it, because the banner below joins it to
// its neighbours at compile time.
#define KST_VERSION "0"
#endif

namespace {

const char usage[] = "usage: kstdump [--patterns | --json] FILE.KST\n";
const char help[] =
    "Shows a Kestro module (V001): title, orders, instruments, the card's sample\n"
    "memory and the track area, and checks that the module is well formed.\n"
    "  --patterns  also print every pattern as a 64-row, 4-channel grid\n"
    "  --json      print everything, with every track's events, as one JSON document\n"
    "  --help      print this help\n"
    "  --version   print the version\n"
    "Exit status: 0 well formed, 1 malformed or unreadable, 2 wrong arguments.\n";

const plat::program prog{"kstdump", "kstdump " KST_VERSION "\n", usage};

// The grid does not replace the report: patterns prints the report first and the grid after it.
enum class mode { report, patterns, json };

// Returns the exit status, so that main can complain and leave in one statement.
int wrong(const std::string& why) {
    plat::say(prog, why);
    std::fputs(usage, stderr);
    return plat::bad_usage;
}

} // namespace

int main(int argc, char** argv) {
    plat::init_process(argc, argv);
    mode how = mode::report;
    // Repeating one option is accepted, as in "--json --json"; a different second one is refused.
    bool chosen = false;
    const char* file = nullptr;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            // From here on a leading dash is part of a file name, and a second "--" is itself
            // taken as the file.
            options = false;
        } else if (options && (a == "--help" || a == "-h")) {
            std::printf("%s%s", usage, help);
            return plat::ok;
        } else if (options && a == "--version") {
            std::printf("%s", prog.banner);
            return plat::ok;
        } else if (options && (a == "--patterns" || a == "--json")) {
            const mode m = a == "--json" ? mode::json : mode::patterns;
            if (chosen && m != how) return wrong("--patterns and --json do not go together");
            how = m;
            chosen = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: it is one character long and counts as a file name.
            return wrong("unknown option " + a);
        } else if (file) {
            return wrong("one module at a time");
        } else {
            file = argv[i];
        }
    }
    if (!file) return wrong("no module named");

    // Only malformed is handled inside the lambda. Other exceptions, such as a system_error from
    // reading the source, leave it for plat::guard.
    return plat::guard(prog, file, [&] {
        // The text is completed before anything is written, so a malformed module leaves standard
        // output empty and shows only the message.
        std::string out;
        try {
            plat::file_source f(file);
            const kstdump::module m = kstdump::read_module(f);
            if (how == mode::json) {
                out = kstdump::json(m);
            } else {
                out = kstdump::report(m, file);
                if (how == mode::patterns) out += kstdump::patterns(m);
            }
        } catch (const kstdump::malformed& e) {
            plat::say(prog, std::string(file) + ": malformed at offset " +
                                std::to_string(e.offset) + ": " + e.what());
            return plat::failed;
        }
        // The count fwrite returns is not needed: a failed write sets the stream's error flag, and
        // bytes still buffered may fail only at the flush. Both are tested below before success is
        // reported.
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            plat::say(prog, std::string("cannot write the output: ") + std::strerror(errno));
            return plat::failed;
        }
        return plat::ok;
    });
}
