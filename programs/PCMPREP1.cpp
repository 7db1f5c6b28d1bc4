// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
// The file keeps the name PCMPREP1 that the sample converter's source has
// always had; the program it makes is PCMPREP.
#include "convertwave.h"
#include "program.h"

namespace {

[[maybe_unused]] constexpr char help[] =
    "Turns WAVE files into headerless .GUS samples for the GUS tracker: FILE.WAV\n"
    "gives FILE.GUS beside it.\n"
    "  -d, --output-dir=DIR  write every .GUS file into DIR\n"
    "  -n, --no-clobber      replace no .GUS file that is there already\n"
    "      --raw             the bytes from offset 44 on, whatever the header says\n"
    "  -u, --unique-names    give each .GUS file a DOS name no other file has\n"
    "      --dry-run         check every file, say what would be written, write nothing\n"
    "  -q, --quiet           nothing on standard output, and no notes\n"
    "  -h, --help            print this help\n"
    "      --version         print the version\n"
    "Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong\n"
    "arguments.\n";

// --raw: the bytes from offset 44 on, whatever the header says.
constexpr drv::option flags[] = {{.name = "raw", .on_dos = true}, {nullptr}};

KST_PER_WORKER pcm::wave_line words;
// One banner for the call: its files convert one after another.
constinit bool banner_said = false;

plat::outcome convert(plat::source& in, plat::output& out, plat::voice& v, drv::given g) {
    return pcm::convert_wave(in, out, v, g & 1, words, &banner_said);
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
                "  /U        a name of its own for each output, no file replaced\n"
                "  /?        this help\n",
    .ext = ".GUS",
    .noun = ".GUS file",
    .help = KST_HOST_TEXT(help),
    .flags = flags,
    .no_files = "no WAVE file named",
    .host_buffer = pcm::step,
    .step = convert,
};
