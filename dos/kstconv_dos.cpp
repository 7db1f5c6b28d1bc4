// kstconv for DOS: the host program's texts, statuses, refusals, warnings
// and bytes, from the same conversion steps, over DOS handles and fixed
// buffers. One file, or the files a pattern matches, per call.
#include "dos.h"
#include "doscli.h"
#include "dosfile.h"
#include "fixedtext.h"
#include "messages.h"
#include "modread.h"
#include "modwrite.h"

#include <array>
#include <cstdint>
#include <new>
#include <string_view>

namespace {

constexpr dos::program prog{
    "kstconv",
    "kstconv " KST_VERSION " - converts a 4-channel ProTracker MOD into a Kestro module (V001) "
    "for the GUS tracker\n",
    "kstconv.exe [modfile]\n",
    ".KST",
    "module",
};

std::array<std::uint8_t, 4096> window;
std::array<std::uint8_t, 4096> outbuf;
dos::file_source mod(window);
dos::atomic_output out(outbuf);
// The song is the largest record; static, so that the small stack holds
// only the steps' own buffers.
kst::song s;

std::string_view text(const kst::problem& p) {
    static kst::line l;
    l = kst::line{};
    kst::describe(p, s, l);
    return l.view();
}

// What made reading the MOD fail: the disk, or what the steps refused.
std::string_view read_failure() {
    return mod.error() ? dos::reason(mod.error()) : text(s.rep.refusal);
}

int convert(const char* arg, const char* target) {
    if (const int st = dos::open_input(prog, mod, arg, target); st >= 0) return st;
    struct closing {
        ~closing() { mod.close(); }
    } closed;
    new (&s) kst::song{};
    const bool ok = kst::read_mod(mod, s);
    // Every warning found, also before a refusal: the user sees the whole story.
    for (int i = 0; i < s.rep.count; ++i)
        dos::say(prog, arg, {"warning: ", text(s.rep.warnings[i])});
    if (!ok) return dos::fail(prog, arg, dos::break_pressed() ? "interrupted" : read_failure());

    if (!out.begin(target)) return dos::fail_begin(prog, arg, target, out);
    dos::open_text("converting... please wait !");
    if (!kst::write_module(s, mod, out.out()) || mod.error()) {
        out.abandon();
        return dos::fail(prog, arg, dos::break_pressed() ? "interrupted" : read_failure());
    }
    if (!out.commit()) return dos::fail_commit(prog, arg, target, out);
    return 0;
}

} // namespace

int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    return dos::each_file(prog, argc, argv, convert);
}
