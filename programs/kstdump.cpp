// kstdump: shows each module named and checks that it is well formed.
#include "cli.h"
#include "kstread.h"
#include "posfile.h"
#include "show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const char usage[] = "usage: kstdump [--patterns | --json] FILE.KST...\n";
const char help[] =
    "Shows Kestro modules (V001), each in turn: title, orders, instruments, the card's\n"
    "sample memory and the track area, and checks that each module is well formed.\n"
    "  --patterns  also print every pattern as a 64-row, 4-channel grid\n"
    "  --json      print everything, with every track's events, as one JSON document;\n"
    "              for several modules one JSON array of them (null for one unread)\n"
    "  --help      print this help\n"
    "  --version   print the version\n"
    "Exit status: 0 all well formed, 1 any malformed or unreadable, 2 wrong arguments.\n";

const drv::option flags[] = {{"patterns"}, {"json"}, {nullptr}};

const drv::program prog{.name = "kstdump",
                        .banner = "kstdump " KST_VERSION "\n",
                        .usage = usage,
                        .help = help,
                        .flags = flags,
                        .no_files = "no module named"};

enum class mode { report, patterns, json };

bool put(const std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    plat::say(prog, std::string("cannot write the output: ") + std::strerror(errno));
    return false;
}

// One module's text, or nothing with the reason on stderr.
std::optional<std::string> show(const std::string& file, mode how) {
    std::optional<std::string> out;
    plat::guard(prog, file, [&] {
        try {
            plat::file_source f(file);
            const kstdump::module m = kstdump::read_module(f);
            if (how == mode::json) {
                out = kstdump::json(m);
            } else {
                out = kstdump::report(m, file);
                if (how == mode::patterns) *out += kstdump::patterns(m);
            }
        } catch (const kstdump::malformed& e) {
            kst::message text;
            kst::describe_malformed(e.problem, text);
            plat::say(prog, file + ": " + std::string(text.view()));
        }
        return plat::ok;
    });
    return out;
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    const bool json = drv::has(prog, cl.given, "json");
    if (json && drv::has(prog, cl.given, "patterns"))
        return plat::wrong(prog, "--patterns and --json do not go together");
    const mode how = json                                   ? mode::json
                     : drv::has(prog, cl.given, "patterns") ? mode::patterns
                                                            : mode::report;
    const std::vector<std::string>& files = cl.files;

    // One module keeps its single JSON document, which scripts read; several
    // make one array, in the order named, null where a module was not read.
    const bool array = how == mode::json && files.size() > 1;
    int st = plat::ok;
    if (array && !put("[\n")) return plat::failed;
    bool shown = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<std::string> out = show(files[i], how);
        if (!out) st = plat::failed;
        if (array) {
            std::string item = out.value_or("null\n");
            item.pop_back(); // the document's last newline: the comma comes first
            if (!put(item + (i + 1 < files.size() ? ",\n" : "\n]\n"))) return plat::failed;
        } else if (out) {
            // A blank line between two reports.
            if ((shown && !put("\n")) || !put(*out)) return plat::failed;
            shown = true;
        }
    }
    return st;
}
