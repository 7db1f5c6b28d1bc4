// kstconv for DOS: the host program's texts, statuses, refusals, warnings
// and bytes, from the same conversion step, over DOS handles and fixed
// buffers. One file, or the files a pattern matches, per call.
#include "convertmod.h"
#include "doscli.h"

namespace {

constexpr dos::program prog{
    "kstconv", kst::kstconv_banner, "kstconv.exe [modfile]\n", ".KST", "module",
};

// The largest record; static, so that the small stack holds only the
// steps' own buffers.
kst::conversion c;

plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v) {
    return kst::convert_mod(mod, c, out, v);
}

} // namespace

int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    return dos::each_file<4096>(prog, argc, argv, convert);
}
