// kstconv: each 4-channel ProTracker MOD (or 15-sample Soundtracker song)
// named in, one module beside it out.
#include "convertmod.h"
#include "program.h"

namespace {

// The largest record of the step, too large for the DOS stack.
KST_PER_WORKER kst::conversion c;

plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v, drv::given) {
    return kst::convert_mod(mod, c, out, v);
}

} // namespace

constexpr drv::program drv::this_program{
    .name = "kstconv",
    .banner = kst::kstconv_banner,
    .usage = "usage: kstconv [-q] [-d DIR] [-j N] FILE.MOD...\n",
    .dos_usage = "usage: KSTCONV FILE.MOD [FOLDER]\n",
    .dos_help = "  FILE.MOD  the MOD, or the MODs a pattern such as *.MOD matches\n"
                "  FOLDER    the folder the modules go into; without it, beside each MOD\n"
                "  /?        this help\n",
    .ext = ".KST",
    .noun = "module",
    .parallel = true,
    .step = convert,
};
