// PCMPREP: one WAVE file in, one headerless .GUS sample beside it out.
#include "PCMPREP1.h"
#include "atomic.h"
#include "cli.h"
#include "errors.h"
#include "names.h"

#include <cstdio>
#include <string>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

const plat::program prog{
    "PCMPREP",
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n",
    "PCMPREP [*.wav]\n",
};

} // namespace

int main(int argc, char** argv) {
    if (auto st = plat::start(prog, argc, argv)) return *st;
    const std::string Dateiname = argv[1];
    return plat::guard(prog, Dateiname, [&] {
        const std::string Dateinew = plat::output_name(Dateiname, ".GUS");
        plat::file_source in = plat::open_input(Dateiname);
        if (plat::same_file(Dateiname, Dateinew))
            throw plat::refused("its output name " + Dateinew + " is the file itself");
        for (const auto& w : pcm::probe(in)) plat::say(prog, Dateiname + ": warning: " + w);

        plat::atomic_output out(Dateinew, pcm::step);
        std::printf("%s", prog.banner);
        std::printf("converting...\n");
        std::fflush(stdout);
        pcm::convert(in, out.out());
        out.commit();
        return plat::ok;
    });
}
