// kst2mod: each Kestro module named in, a ProTracker MOD beside it out, so
// that any MOD player can play what the module holds.
#include "modexport.h"
#include "program.h"
#include "texts.h"

namespace {

[[maybe_unused]] constexpr char help[] =
    "Turns Kestro modules (V001) back into 4-channel ProTracker MODs: FILE.KST\n"
    "gives FILE.MOD beside it. An existing file is left alone unless -f is given.\n"
    "  -c, --stdout          write the MOD of the one module named to standard output\n"
    "  -o, --output=FILE     write the MOD of the one module named to FILE\n"
    "  -d, --output-dir=DIR  write every MOD into DIR\n"
    "  -f, --force           replace an existing output\n"
    "  -n, --no-clobber      replace none, even with -f\n"
    "  -j, --jobs=N          turn at most N modules back at once (1 to 64)\n"
    "  -u, --unique-names    give each MOD a DOS name no other file has\n"
    "      --dry-run         check every file, say what would be written, write nothing\n"
    "  -q, --quiet           nothing on standard output\n"
    "  -h, --help            print this help\n"
    "      --version         print the version\n"
    "Exit status: 0 all written, 1 any refused or unreadable or unwritten, 2 wrong\n"
    "arguments.\n";

// The layout, the export's buffers and its warnings: the DOS stack holds
// 8 KiB.
KST_PER_WORKER constinit kst::export_job job;

plat::outcome convert(plat::source& kst, plat::output& out, plat::voice& v, drv::given) {
    return kst::export_module(kst, job, out, v);
}

} // namespace

// As gzip -d and flac -d: a file of the output's name may be the user's
// own MOD, which a case-blind disk finds under the output's name.
constexpr drv::program drv::this_program{
    .name = "kst2mod",
    .banner = kst::kst2mod_banner,
    .usage = "usage: kst2mod [-f] [-q] [-c | -o FILE | -d DIR] FILE.KST...\n",
    .dos_usage = "usage: KST2MOD FILE.KST [FOLDER]\n",
    .dos_help = "  FILE.KST  the module, or the modules a pattern such as *.KST matches\n"
                "  FOLDER    the folder the MODs go into; without it, beside each module\n"
                "            (a MOD already there is never replaced: it may be your own)\n"
                "  /U        a name of its own for each output, no file replaced\n"
                "  /?        this help\n",
    .ext = ".MOD",
    .noun = "MOD",
    .input = "module",
    .help = KST_HOST_TEXT(help),
    .no_files = "no module named",
    .kept = plat::texts::kept,
    .streams = true,
    .parallel = true,
    .step = convert,
};
