// kst2mod for DOS: the host program's messages, statuses and bytes, from the
// same reader and exporter, over DOS handles and fixed buffers. One module,
// or the modules a pattern matches, per call. DOS has no options, so an
// existing MOD is never replaced: it may be the user's own.
#include "dos.h"
#include "doscli.h"
#include "dosfile.h"
#include "fixedtext.h"
#include "kstwalk.h"
#include "modexport.h"

#include <array>
#include <cstdint>
#include <new>
#include <string_view>

namespace {

constexpr dos::program prog{
    "kst2mod",
    "kst2mod " KST_VERSION " - turns a Kestro module (V001) back into a 4-channel ProTracker "
    "MOD\n",
    "KST2MOD FILE.KST [FOLDER]\n",
    ".MOD",
    "MOD",
};

// Half of what the converters take, to leave room in the 64 KiB: a track
// takes at most 320 bytes, and the sample bytes pass both ends directly, in
// the export's own 4 KiB.
std::array<std::uint8_t, 2048> window;
std::array<std::uint8_t, 2048> outbuf;
dos::file_source kst(window);
dos::atomic_output out(outbuf);
// The layout, the export's buffers and its warnings: static, since the
// stack holds 8 KiB.
kst::layout_of m;
kst::export_work work;
kst::export_report rep;

std::string_view text(const kst::problem_at& why) {
    static kst::message l;
    l = kst::message{};
    kst::describe(why, l);
    return l.view();
}

// What made a read fail: the disk, the user, or what the walk found.
std::string_view failure(const kst::problem_at& why) {
    if (dos::break_pressed()) return "interrupted";
    if (kst.error()) return dos::reason(kst.error());
    static kst::message l;
    l = kst::message{};
    kst::describe_malformed(why, l);
    return l.view();
}

int convert(const char* arg, const char* target) {
    if (const int st = dos::open_input(prog, kst, arg, target); st >= 0) return st;
    struct closing {
        ~closing() { kst.close(); }
    } closed;
    kst::problem_at why;
    if (!kst::walk_module(kst, m, why)) return dos::fail(prog, arg, failure(why));

    if (!out.begin(target, false)) {
        if (out.error() != dos::file_exists) return dos::fail_begin(prog, arg, target, out);
        dos::say(prog, arg, {target, " already exists; it is left as it is"});
        return 1;
    }
    new (&rep) kst::export_report{};
    const bool ok = kst::write_mod(kst, m, out.out(), work, rep, why);
    for (int i = 0; i < rep.count; ++i) {
        static kst::message l;
        l = kst::message{};
        kst::describe(rep.warnings[static_cast<std::size_t>(i)], m, l);
        dos::say(prog, arg, {"warning: ", l.view()});
    }
    if (!ok || kst.error()) {
        out.abandon();
        // The disk failed, or the file changed since the walk (why says where).
        return dos::fail(prog, arg, kst.error() || dos::break_pressed() ? failure(why) : text(why));
    }
    if (!out.commit()) return dos::fail_commit(prog, arg, target, out);
    return 0;
}

} // namespace

int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    return dos::each_file(prog, argc, argv, convert);
}
