// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
#include "atomic.h"
#include "cli.h"
#include "convertwave.h"
#include "names.h"

#include <cstdio>
#include <string>

namespace {

// A decoded step's input comes from the read window.
static_assert(pcm::view_step <= plat::io_chunk);

// --raw: the bytes from offset 44 on, whatever the header says.
const plat::own_option flags[] = {{"raw"}, {nullptr}};

const plat::program prog{
    .name = "PCMPREP",
    .banner = pcm::banner,
    .usage = "usage: PCMPREP [-q] [--raw] [-d DIR] FILE.WAV...\n",
    .output = ".GUS file",
    .flags = flags,
};

// One WAVE file of the call; done holds the .GUS files written before it.
int convert_file(const plat::command_line& cl, const std::string& Dateiname, plat::written& done,
                 bool raw) {
    return plat::guard(prog, Dateiname, [&] {
        const std::string Dateinew = plat::output_path(cl, Dateiname, ".GUS");
        plat::file_source in = plat::open_input(Dateiname);
        plat::file_voice v(prog, Dateiname);
        pcm::wave_line words;
        return plat::write_output(
            Dateiname, in, Dateinew, done,
            {pcm::step, {}, [&] { plat::warn_dos_name(prog, Dateiname, Dateinew); }},
            [&](plat::output& out) { return pcm::convert_wave(in, out, v, raw, words); });
    });
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    plat::written done;
    const bool raw = !cl.flags.empty();
    return plat::each_file(
        cl, [&](const std::string& arg) { return convert_file(cl, arg, done, raw); });
}
