// kst2mod for DOS: the host program's messages, statuses and bytes, from the
// same export step, over DOS handles and fixed buffers. One module, or the
// modules a pattern matches, per call. DOS has no options, so an existing
// MOD is never replaced: it may be the user's own.
#include "doscli.h"
#include "modexport.h"

namespace {

constexpr dos::program prog{
    "kst2mod", kst::kst2mod_banner, "KST2MOD FILE.KST [FOLDER]\n", ".MOD", "MOD", kst::kept,
};

// The layout, the export's buffers and its warnings: static, since the
// stack holds 8 KiB.
constinit kst::export_job job;

plat::outcome convert(plat::source& kst, plat::output& out, plat::voice& v) {
    return kst::export_module(kst, job, out, v);
}

} // namespace

// Half of what the converters take, to leave room in the 64 KiB: a track
// takes at most 320 bytes, and the sample bytes pass both ends directly, in
// the export's own 4 KiB.
int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    return dos::each_file<2048>(prog, argc, argv, convert);
}
