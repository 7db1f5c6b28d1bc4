// kst2mod: each Kestro module named in, a ProTracker MOD beside it out, so
// that any MOD player can play what the module holds.
#include "help.h"
#include "kstfmt.h"
#include "modexport.h"
#include "modfmt.h"
#include "moduleinput.h"
#include "texts.h"

namespace {

// Its own words for three shared lines: -n stands against -f here, the
// export notes nothing for -q to hush, and its files are turned back.
constexpr drv::help_line lines[] = {
    {.name = "stdout"},
    {.name = "output"},
    {.name = "output-dir"},
    {.name = "force"},
    {.name = "no-clobber", .help = "replace none, even with -f"},
    {.name = "jobs", .help = "turn at most N modules back at once (1 to 64)"},
    {.name = "unique-names"},
    {.name = "dry-run"},
    {.name = "quiet", .help = "nothing on standard output"},
    {}};

constexpr drv::help_text help{
    .about = "Turns Kestro modules (V001) back into 4-channel ProTracker MODs: FILE.KST\n"
             "gives FILE.MOD beside it. An existing file is left alone unless -f is given.\n",
    .lines = lines,
    .exits = "Exit status: 0 all written, 1 any refused or unreadable or unwritten, 2 wrong\n"
             "arguments.\n",
    .dos_file = {.name = "FILE.KST",
                 .help = "the module, or the modules a pattern such as *.KST matches"},
};

// The layout, the export's buffers and its warnings: the DOS stack holds
// 8 KiB.
KST_PER_WORKER constinit kst::export_job job;

plat::outcome convert(plat::source& kst, plat::output& out, plat::voice& v, drv::given) {
    return kst::export_module(kst, job, out, v);
}

// As gzip -d and flac -d: a file of the output's name may be the user's
// own MOD, which a case-blind disk finds under the output's name.
constexpr drv::program prog{
    .name = "kst2mod",
    .banner = kst::kst2mod_banner,
    .usage = "usage: kst2mod [-fnqu] [--dry-run] [-j N] [-c | -o FILE | -d DIR] FILE.KST...\n",
    .dos_usage = "usage: KST2MOD FILE.KST [FOLDER]\n",
    .ext = ".MOD",
    .noun = "MOD",
    .input = "module",
    .help = &help,
    .no_files = "no module named",
    .kept = plat::texts::kept,
    .streams = true,
    .to_dos = false,
    .parallel = true,
    .step = convert,
    .song = &mod::song_marks,
#ifndef KST_FOR_DOS
    .whole = &kst::module_input,
#endif
};

} // namespace

constexpr drv::program drv::this_program = drv::built<prog>;
