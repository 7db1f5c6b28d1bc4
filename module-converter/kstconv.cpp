// kstconv: each 4-channel ProTracker MOD named in, one module beside it out.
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
    "usage: kstconv [-q] [-d DIR] FILE.MOD...\n",
    "module",
};

std::string message(const kst::problem& p, const kst::song& s) {
    kst::line l;
    kst::describe(p, s, l);
    return std::string(l.view());
}

// One MOD of the call; done holds the modules written before it.
int convert_file(const plat::command_line& cl, const std::string& arg, plat::written& done) {
    return plat::guard(prog, arg, [&] {
        const std::string target = plat::output_path(cl, arg, ".KST");
        plat::file_source mod = plat::open_input(arg);
        const plat::target_state at = plat::look_at(target);
        done.check(target, at, arg, mod.id());
        kst::song s;
        const bool ok = kst::read_mod(mod, s);
        // Every warning found, also before a refusal: the user sees the whole story.
        for (int i = 0; i < s.rep.count; ++i)
            plat::say(prog, arg + ": warning: " + message(s.rep.warnings[i], s));
        if (!ok) throw plat::refused(message(s.rep.refusal, s));
        plat::warn_dos_name(prog, arg, target);

        plat::atomic_output out(target, plat::io_chunk, at);
        const plat::open_line converting("converting... please wait !");
        if (!kst::write_module(s, mod, out.out())) throw plat::refused(message(s.rep.refusal, s));
        out.commit();
        done.add(target, arg, mod.id());
        return plat::ok;
    });
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    plat::written done;
    return plat::each_file(cl, [&](const std::string& arg) { return convert_file(cl, arg, done); });
}
