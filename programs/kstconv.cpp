// kstconv: each 4-channel ProTracker MOD (or 15-sample Soundtracker song)
// named in, one module beside it out.
#include "convertmod.h"
#include "program.h"

namespace {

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
    .dos_usage = "kstconv.exe [modfile]\n",
    .ext = ".KST",
    .noun = "module",
    .flags = flags,
    .parallel = true,
    .step = convert,
};
