// kstconv: one 4-channel ProTracker MOD in, one module beside it out.
#include "atomic.h"
#include "console.h"
#include "errors.h"
#include "modread.h"
#include "modwrite.h"
#include "names.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

const char banner[] =
    "kstconv " KST_VERSION " - converts a 4-channel ProTracker MOD into a Kestro module (V001) for "
    "the GUS tracker\n";
const char usage[] = "kstconv.exe [modfile]\n";

enum status { ok = 0, failed = 1, bad_usage = 2 };

void say(const std::string& line) {
    std::fprintf(stderr, "kstconv: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
    plat::binary_console();
#ifdef SIGXFSZ
    // A file-size limit must fail the write, which we report, not kill us
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s", banner);
        std::printf("%s", usage);
        return ok;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s", banner);
        return ok;
    }
    if (argc != 2) {
        std::printf("%s", banner);
        std::printf("%s", usage);
        return bad_usage;
    }

    const std::string arg = argv[1];
    try {
        const std::string target = plat::output_name(arg, ".KST");
        std::optional<plat::file_source> mod;
        try {
            mod.emplace(arg);
        } catch (const std::system_error& e) {
            std::printf("File not found !\n");
            std::fflush(stdout);
            say(e.what());
            return failed;
        }
        if (plat::same_file(arg, target))
            throw plat::refused("its output name " + target + " is the file itself");
        kst::song s = kst::read_mod(*mod);
        for (const auto& w : s.warnings) say(arg + ": warning: " + w);

        plat::atomic_output out(target);
        std::printf("converting... please wait !");
        std::fflush(stdout);
        kst::write_module(s, *mod, out.out());
        out.commit();
        return ok;
    } catch (const plat::refused& e) {
        say(arg + ": " + e.what());
    } catch (const std::system_error& e) {
        std::fflush(stdout);
        say(e.what());
    } catch (const std::bad_alloc&) {
        say(arg + ": out of memory");
    }
    return failed;
}
