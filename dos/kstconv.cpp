// kstconv for DOS: the host program's texts, statuses, refusals, warnings
// and bytes, from the same conversion steps, over DOS handles and fixed
// buffers. One file per call: DOS expands no wildcards.
#include "cli.h"
#include "dos.h"
#include "dosfile.h"
#include "dosname.h"
#include "fixedtext.h"
#include "messages.h"
#include "modread.h"
#include "modwrite.h"

#include <array>
#include <cstdint>
#include <string_view>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

constexpr dos::program prog{
    "kstconv",
    "kstconv " KST_VERSION " - converts a 4-channel ProTracker MOD into a Kestro module (V001) "
    "for the GUS tracker\n",
    "kstconv.exe [modfile]\n",
};

std::array<std::uint8_t, 4096> window;
std::array<std::uint8_t, 4096> outbuf;
dos::file_source mod(window);
dos::atomic_output out(outbuf);
dos::path target;
// The song is the largest record; static, so that the small stack holds
// only the steps' own buffers.
kst::song s;

std::string_view text(const kst::problem& p) {
    static kst::line l;
    l = kst::line{};
    kst::describe(p, s, l);
    return {l.c_str(), l.size()};
}

} // namespace

int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    const char* arg = argv[1];
    if (plat::dos_output_name(arg, ".KST", target) == 0)
        return dos::fail(prog, arg, "no file name to derive the output name from");
    if (!mod.open(arg)) {
        dos::out("File not found !\n");
        return dos::fail(prog, arg, dos::reason(mod.error()));
    }
    if (dos::same_file(arg, target.data())) {
        plat::fixed_text<200> why;
        why << "its output name " << target.data() << " is the file itself";
        return dos::fail(prog, arg, why.view());
    }
    const bool ok = kst::read_mod(mod, s);
    // Every warning found, also before a refusal: the user sees the whole story.
    for (int i = 0; i < s.rep.count; ++i) dos::say(prog, arg, "warning: ", text(s.rep.warnings[i]));
    if (!ok)
        return dos::fail(prog, arg, mod.error() ? dos::reason(mod.error()) : text(s.rep.refusal));

    if (!out.begin(target.data())) return dos::fail(prog, target.data(), dos::reason(out.error()));
    dos::out("converting... please wait !");
    if (!kst::write_module(s, mod, out.out()) || mod.error()) {
        out.abandon();
        return dos::fail(prog, arg, mod.error() ? dos::reason(mod.error()) : text(s.rep.refusal));
    }
    if (!out.commit()) return dos::fail(prog, target.data(), dos::reason(out.error()));
    return 0;
}
