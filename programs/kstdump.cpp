// kstdump: shows each module named and checks that it is well formed. The
// host makes one JSON array of several modules' documents; DOS shows each
// file as it comes.
#include "help.h"
#include "json.h"
#include "kstfmt.h"
#include "moduleinput.h"
#include "view.h"

namespace {

// DOS shows the modules of a pattern each in turn, with no array around
// their documents.
constexpr drv::option flags[] = {
    {.name = "patterns",
     .help = "also print every pattern as a 64-row, 4-channel grid",
     .on_dos = true},
    {.name = "json",
     .help = KST_HOST_OR_DOS("print everything, with every track's events, as one JSON document;\n"
                             "for several, one array; a file not shown gives its name and why",
                             "print everything, with every track's events, as one JSON\n"
                             "document; for a pattern, each module's in turn"),
     .on_dos = true},
    {}};

constexpr drv::help_text help{
    .about = "Shows Kestro modules (V001), each in turn: title, orders, instruments, the card's\n"
             "sample memory and the track area, and checks that each module is well formed.\n",
    .exits = "Exit status: 0 all well formed, 1 any malformed or unreadable, 2 wrong arguments.\n",
    .dos_file = {.name = "FILE.KST",
                 .help = "the module, or the modules a pattern such as *.KST matches"},
};

// The layout holds 3 KiB: too much for the DOS stack.
KST_PER_WORKER constinit kst::layout_of layout;
// Whether a report was shown: a blank line stands between two.
KST_PER_WORKER constinit bool shown = false;

int refuse(plat::source& in, plat::console& con, std::string_view file,
           const kst::problem_at& why) {
    kst::message text;
    kst::describe_refusal(in, why, text);
    con.say(file, {text.view()});
    return 1;
}

int show(plat::source& in, plat::console& con, std::string_view file, drv::given g) {
    kst::problem_at why;
    if (!kst::walk_module(in, layout, why)) return refuse(in, con, file, why);
    // The host refuses --patterns beside it; on DOS it adds nothing, since
    // the document holds every event.
    if (drv::has(drv::this_program, g, "json"))
        return kstdump::json(in, layout, file, con, why) ? 0 : refuse(in, con, file, why);
    if (shown) con.text("\n");
    kstdump::report(layout, file, con);
    if (drv::has(drv::this_program, g, "patterns") && !kstdump::patterns(in, layout, con, why))
        return refuse(in, con, file, why);
    shown = true;
    return 0;
}

constexpr drv::program prog{
    .name = "kstdump",
    .banner =
        "kstdump " KST_VERSION " - shows Kestro modules (V001) and checks each is well formed\n",
    .usage = "usage: kstdump [--patterns | --json] FILE.KST...\n",
    .dos_usage = "usage: KSTDUMP [/PATTERNS | /JSON] FILE.KST\n",
    .input = "module",
    .help = &help,
    .flags = flags,
    .apart = {"patterns", "json"},
    .document = "json",
    .no_files = "no module named",
    .show = show,
#ifndef KST_FOR_DOS
    .whole = &kst::module_input,
#endif
};

} // namespace

constexpr drv::program drv::this_program = drv::built<prog>;
