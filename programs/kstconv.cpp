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
    .dos_usage = "kstconv.exe [modfile]\n",
    .ext = ".KST",
    .noun = "module",
    .parallel = true,
    .step = convert,
};
