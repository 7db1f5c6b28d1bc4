// kstconv: each 4-channel ProTracker MOD (or 15-sample Soundtracker song)
// named in, one module beside it out.
#include "convertmod.h"
#include "program.h"

namespace {

[[maybe_unused]] constexpr char help[] =
    "Turns 4-channel ProTracker MODs (and 15-sample Soundtracker songs) into Kestro\n"
    "modules (V001): FILE.MOD gives FILE.KST beside it.\n"
    "  -d, --output-dir=DIR  write every module into DIR\n"
    "  -j, --jobs=N          convert at most N files at once (1 to 64)\n"
    "  -n, --no-clobber      replace no module that is there already\n"
    "  -u, --unique-names    give each module a DOS name no other file has\n"
    "      --dry-run         check every file, say what would be written, write nothing\n"
    "  -q, --quiet           nothing on standard output, and no notes\n"
    "      --retune          resample each finetuned sample into tune\n"
    "  -h, --help            print this help\n"
    "      --version         print the version\n"
    "Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong\n"
    "arguments.\n";

// The largest record of the step, too large for the DOS stack.
KST_PER_WORKER kst::conversion c;

// --retune: finetuned samples resampled into tune; the host's only, as the
// resampler does not fit the DOS program's segment.
constexpr drv::option flags[] = {{.name = "retune"}, {nullptr}};

#ifdef KST_FOR_DOS
plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v, drv::given) {
    return kst::convert_mod(mod, c, out, v);
}
#else
plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v, drv::given g) {
    return kst::convert_mod(mod, c, out, v, drv::has(drv::this_program, g, "retune"));
}
#endif

} // namespace

constexpr drv::program drv::this_program{
    .name = "kstconv",
    .banner = kst::kstconv_banner,
    .usage = "usage: kstconv [-q] [-d DIR] [-j N] FILE.MOD...\n",
    .dos_usage = "usage: KSTCONV FILE.MOD [FOLDER]\n",
    .dos_help = "  FILE.MOD  the MOD, or the MODs a pattern such as *.MOD matches\n"
                "  FOLDER    the folder the modules go into; without it, beside each MOD\n"
                "  /U        a name of its own for each output, no file replaced\n"
                "  /?        this help\n",
    .ext = ".KST",
    .noun = "module",
    .help = KST_HOST_TEXT(help),
    .flags = flags,
    .no_files = "no MOD named",
    .amiga_names = true,
    .parallel = true,
    .step = convert,
};
