// kstconv: each 4-channel ProTracker MOD (or 15-sample Soundtracker song)
// named in, one module beside it out.
#include "convertmod.h"
#include "help.h"
#include "kstfmt.h"

namespace {

// The largest record of the step, too large for the DOS stack.
KST_PER_WORKER kst::conversion c;

// --retune (/RETUNE on DOS): finetuned samples resampled into tune; the
// first option on both systems, bit 0 of given.
constexpr drv::option flags[] = {
    {.name = "retune", .help = "resample each finetuned sample into tune", .on_dos = true},
    {nullptr}};

constexpr drv::help_line lines[] = {
    {.name = "output-dir"}, {.name = "jobs"},  {.name = "no-clobber"}, {.name = "unique-names"},
    {.name = "dry-run"},    {.name = "quiet"}, {.name = "retune"},     {}};

constexpr drv::help_text help{
    .about = "Turns 4-channel ProTracker MODs (and 15-sample Soundtracker songs) into Kestro\n"
             "modules (V001): FILE.MOD gives FILE.KST beside it.\n",
    .lines = lines,
    .exits = "Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong\n"
             "arguments.\n",
    .dos_file = {.name = "FILE.MOD",
                 .help = "the MOD, or the MODs a pattern such as *.MOD matches"},
};

plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v, drv::given g) {
    return kst::convert_mod(mod, c, out, v, g & 1);
}

constexpr drv::program prog{
    .name = "kstconv",
    .banner = kst::kstconv_banner,
    .usage = "usage: kstconv [-nqu] [--dry-run] [--retune] [-d DIR] [-j N] FILE.MOD...\n",
    .dos_usage = "usage: KSTCONV [/RETUNE] FILE.MOD [FOLDER]\n",
    .ext = ".KST",
    .noun = "module",
    .input = "MOD",
    .help = &help,
    .flags = flags,
    .no_files = "no MOD named",
    .amiga_names = true,
    .parallel = true,
    .step = convert,
    .song = &kst::song_marks,
};

} // namespace

constexpr drv::program drv::this_program = drv::built<prog>;
