// PCMPREP: one WAVE file in, one headerless .GUS sample beside it out.
#include "PCMPREP1.h"
#include "atomic.h"
#include "errors.h"
#include "names.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

const char banner[] =
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n";
const char usage[] = "PCMPREP [*.wav]\n";

enum status { ok = 0, failed = 1, bad_usage = 2 };

void say(const std::string& line) {
    std::fprintf(stderr, "PCMPREP: %s\n", line.c_str());
}

} // namespace

int main(int argc, char** argv) {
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

    const std::string Dateiname = argv[1];
    try {
        const std::string Dateinew = plat::output_name(Dateiname, ".GUS");
        std::optional<plat::file_source> in;
        try {
            in.emplace(Dateiname);
        } catch (const std::system_error& e) {
            std::printf("File not found !\n");
            std::fflush(stdout);
            say(e.what());
            return failed;
        }
        if (plat::same_file(Dateiname, Dateinew))
            throw plat::refused("its output name " + Dateinew + " is the file itself");
        for (const auto& w : pcm::probe(*in)) say(Dateiname + ": warning: " + w);

        plat::atomic_output out(Dateinew);
        std::printf("%s", banner);
        std::printf("converting...\n");
        std::fflush(stdout);
        pcm::convert(*in, out.out());
        out.commit();
        return ok;
    } catch (const plat::refused& e) {
        say(Dateiname + ": " + e.what());
    } catch (const std::system_error& e) {
        std::fflush(stdout);
        say(e.what());
    } catch (const std::bad_alloc&) {
        say(Dateiname + ": out of memory");
    }
    return failed;
}
