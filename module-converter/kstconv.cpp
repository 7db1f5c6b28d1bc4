// kstconv: each 4-channel ProTracker MOD named in, one module beside it out.
#include "atomic.h"
#include "cli.h"
#include "errors.h"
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
    "usage: kstconv FILE.MOD...\n",
};

// One MOD of the call; done holds the modules written before it.
int convert_file(const std::string& arg, plat::written& done) {
    return plat::guard(prog, arg, [&] {
        const std::string target = plat::output_name(arg, ".KST");
        plat::file_source mod = plat::open_input(arg);
        if (plat::same_file(arg, target))
            throw plat::refused("its output name " + target + " is the file itself");
        done.check(target, arg);
        kst::song s = kst::read_mod(mod);
        for (const auto& w : s.warnings) plat::say(prog, arg + ": warning: " + w);
        plat::warn_dos_name(prog, arg, target);

        plat::atomic_output out(target);
        const plat::open_line converting("converting... please wait !");
        kst::write_module(s, mod, out.out());
        out.commit();
        done.add(target, arg);
        return plat::ok;
    });
}

} // namespace

int main(int argc, char** argv) {
    if (auto st = plat::start(prog, argc, argv)) return *st;
    plat::written done;
    return plat::each_file(argc, argv,
                           [&](const std::string& arg) { return convert_file(arg, done); });
}
