// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
// The file keeps the name PCMPREP1 that the sample converter's source has
// always had; the program it makes is PCMPREP.
#include "convertwave.h"
#include "help.h"

#include <algorithm>

namespace {

// --raw: the bytes from offset 44 on, whatever the header says; the first
// option on both systems, bit 0 of given.
constexpr drv::option flags[] = {{.name = "raw",
                                  .help = "the bytes from offset 44 on, whatever the header says",
                                  .on_dos = true},
                                 {nullptr}};

constexpr drv::help_line lines[] = {{.name = "output-dir"},
                                    {.name = "no-clobber"},
                                    {.name = "raw"},
                                    {.name = "unique-names"},
                                    {.name = "dry-run"},
                                    {.name = "quiet"},
                                    {}};

constexpr drv::help_text help{
    .about = "Turns WAVE files into headerless .GUS samples for the GUS tracker: FILE.WAV\n"
             "gives FILE.GUS beside it.\n",
    .lines = lines,
    .exits = "Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong\n"
             "arguments.\n",
    .dos_file = {.name = "FILE.WAV",
                 .help = "the WAVE file, or the files a pattern such as *.WAV matches"},
};

// A refusal's outcome carries a view into this buffer, so it must outlive convert; the next
// message overwrites it.
KST_PER_WORKER pcm::wave_line words;
// One banner for the call: its files convert one after another.
constinit bool banner_said = false;

plat::outcome convert(plat::source& in, plat::output& out, plat::voice& v, drv::given g) {
    return pcm::convert_wave(in, out, v, g & 1, words, &banner_said);
}

#ifndef KST_FOR_DOS
// A member of an archive is a WAVE file by its tags.
bool is_wave(const std::uint8_t* b, std::size_t n, std::uint64_t) {
    constexpr char riff[] = "RIFF", wave[] = "WAVE";
    return n >= 12 && std::equal(riff, riff + 4, b) && std::equal(wave, wave + 4, b + 8);
}
// A WAVE read whole is held in memory. The card holds 1 MiB of samples; a
// .GUS file that fills it is 32 MiB of 64-bit floats in 8 channels, and
// twice that is taken.
constexpr drv::whole_input whole{
    .largest = 64 * 1024 * 1024, .takes = is_wave, .kind = "WAVE file"};
#endif

constexpr drv::program prog{
    .name = "PCMPREP",
    .banner = pcm::banner,
    .usage = "usage: PCMPREP [-nqu] [--dry-run] [--raw] [-d DIR] FILE.WAV...\n",
    .dos_usage = "usage: PCMPREP [/RAW] FILE.WAV [FOLDER]\n",
    .ext = ".GUS",
    .noun = ".GUS file",
    .help = &help,
    .flags = flags,
    .no_files = "no WAVE file named",
    .host_buffer = pcm::step,
    .step = convert,
#ifndef KST_FOR_DOS
    .whole = &whole,
#endif
};

} // namespace

constexpr drv::program drv::this_program = drv::built<prog>;
