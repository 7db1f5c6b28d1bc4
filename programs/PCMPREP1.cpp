// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
#include "convertwave.h"
#include "program.h"

namespace {

// --raw: the bytes from offset 44 on, whatever the header says.
constexpr drv::option flags[] = {{.name = "raw", .on_dos = true}, {nullptr}};

KST_PER_WORKER pcm::wave_line words;

plat::outcome convert(plat::source& in, plat::output& out, plat::voice& v, drv::given g) {
    return pcm::convert_wave(in, out, v, g & 1, words);
}

} // namespace

constexpr drv::program drv::this_program{
    .name = "PCMPREP",
    .banner = pcm::banner,
    .usage = "usage: PCMPREP [-q] [--raw] [-d DIR] FILE.WAV...\n",
    .dos_usage = "usage: PCMPREP [/RAW] FILE.WAV [FOLDER]\n",
    .dos_help = "  FILE.WAV  the WAVE file, or the files a pattern such as *.WAV matches\n"
                "  FOLDER    the folder the .GUS files go into; without it, beside each file\n"
                "  /RAW      the bytes from offset 44 on, whatever the header says\n"
                "  /?        this help\n",
    .ext = ".GUS",
    .noun = ".GUS file",
    .flags = flags,
    .host_buffer = pcm::step,
    .step = convert,
};
