// kst2mod: each Kestro module named in, a ProTracker MOD beside it out, so
// that any MOD player can play what the module holds.
#include "atomic.h"
#include "cli.h"
#include "modexport.h"
#include "stream.h"

#include <memory>
#include <string>

namespace {

const char usage[] = "usage: kst2mod [-f] [-q] [-c | -o FILE | -d DIR] FILE.KST...\n";
const char help[] =
    "Turns Kestro modules (V001) back into 4-channel ProTracker MODs: FILE.KST\n"
    "gives FILE.MOD beside it. An existing file is left alone unless -f is given.\n"
    "  -c, --stdout          write the MOD of the one module named to standard output\n"
    "  -o, --output=FILE     write the MOD of the one module named to FILE\n"
    "  -d, --output-dir=DIR  write every MOD into DIR\n"
    "  -f, --force           replace an existing output\n"
    "  -q, --quiet           nothing on standard output\n"
    "  -h, --help            print this help\n"
    "      --version         print the version\n"
    "Exit status: 0 all written, 1 any refused or unreadable or unwritten, 2 wrong\n"
    "arguments.\n";

const plat::own_option flags[] = {
    {"force", 'f'}, {"stdout", 'c'}, {"output", 'o', "a file name"}, {nullptr}};

const plat::program prog{.name = "kst2mod",
                         .banner = kst::kst2mod_banner,
                         .usage = usage,
                         .output = "MOD",
                         .help = help,
                         .flags = flags,
                         .no_files = "no module named"};

struct options {
    bool force = false;
    bool to_stdout = false;
    std::string output; // -o
};

// j: the buffers of one export, made once for the call.
int convert_file(const plat::command_line& cl, const options& o, const std::string& arg,
                 plat::written& done, kst::export_job& j) {
    return plat::guard(prog, arg, [&] {
        plat::file_source f = plat::open_input(arg);
        plat::file_voice v(prog, arg);
        if (o.to_stdout) {
            plat::stdout_output out;
            return plat::finish(kst::export_module(f, j, out, v), nullptr);
        }
        const std::string target = o.output.empty() ? plat::output_path(cl, arg, ".MOD") : o.output;
        // As gzip -d and flac -d: a file of that name may be the user's own
        // MOD, which a case-blind disk finds under the output's name.
        return plat::write_output(
            arg, f, target, done,
            {plat::io_chunk, o.force ? "" : std::string(kst::kept) + " (-f replaces it)", {}},
            [&](plat::output& out) { return kst::export_module(f, j, out, v); });
    });
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    options o;
    o.force = cl.has("force");
    o.to_stdout = cl.has("stdout");
    if (cl.has("output")) o.output = cl.values.at("output");
    if (o.to_stdout && cl.has("output")) return plat::wrong(prog, "-c and -o do not go together");
    if ((o.to_stdout || cl.has("output")) && !cl.output_dir.empty())
        return plat::wrong(prog,
                           std::string(o.to_stdout ? "-c" : "-o") + " and -d do not go together");
    if ((o.to_stdout || cl.has("output")) && cl.files.size() > 1)
        return plat::wrong(prog, std::string(o.to_stdout ? "-c" : "-o") +
                                     " takes one module, not " + std::to_string(cl.files.size()));
    if (cl.has("output") && o.output.empty())
        return plat::wrong(prog, "option -o needs a file name");
    if (o.to_stdout) {
        // The MOD is the only thing standard output may carry.
        plat::no_texts();
        if (plat::stdout_is_terminal() && !o.force) {
            plat::say(prog,
                      "will not write a MOD to a terminal; redirect it to a file, or give -f");
            return plat::failed;
        }
    }
    plat::written done;
    const auto job = std::make_unique<kst::export_job>();
    return plat::each_file(
        cl, [&](const std::string& arg) { return convert_file(cl, o, arg, done, *job); });
}
