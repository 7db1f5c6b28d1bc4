// kstconv: one 4-channel ProTracker MOD in, one module beside it out.
#include "atomic.h"
#include "cli.h"
#include "errors.h"
#include "messages.h"
#include "modread.h"
#include "modwrite.h"
#include "names.h"

#include <cstdio>
#include <string>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

const plat::program prog{
    "kstconv",
    "kstconv " KST_VERSION " - converts a 4-channel ProTracker MOD into a Kestro module (V001) "
    "for the GUS tracker\n",
    "kstconv.exe [modfile]\n",
};

std::string message(const kst::problem& p, const kst::song& s) {
    kst::line l;
    kst::describe(p, s, l);
    return l.c_str();
}

} // namespace

int main(int argc, char** argv) {
    if (auto st = plat::start(prog, argc, argv)) return *st;
    const std::string arg = argv[1];
    return plat::guard(prog, arg, [&] {
        const std::string target = plat::output_name(arg, ".KST");
        plat::file_source mod = plat::open_input(arg);
        if (plat::same_file(arg, target))
            throw plat::refused("its output name " + target + " is the file itself");
        kst::song s;
        const bool ok = kst::read_mod(mod, s);
        // Every warning found, also before a refusal: the user sees the whole story.
        for (int i = 0; i < s.rep.count; ++i)
            plat::say(prog, arg + ": warning: " + message(s.rep.warnings[i], s));
        if (!ok) throw plat::refused(message(s.rep.refusal, s));

        plat::atomic_output out(target);
        std::printf("converting... please wait !");
        std::fflush(stdout);
        if (!kst::write_module(s, mod, out.out())) throw plat::refused(message(s.rep.refusal, s));
        out.commit();
        return plat::ok;
    });
}
