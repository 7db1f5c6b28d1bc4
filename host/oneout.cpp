#include "oneout.h"

#include "hostconsole.h"
#include "stream.h"
#include "texts.h"

namespace host {

std::optional<int> check_one_output(const drv::program& p, const command_line& cl) {
    const bool one = cl.to_stdout || cl.output;
    const std::string which = cl.to_stdout ? "-c" : "-o";
    if (cl.to_stdout && cl.output) return wrong(p, "-c and -o do not go together");
    if (one && !cl.output_dir.empty()) return wrong(p, which + " and -d do not go together");
    if (one && cl.unique) return wrong(p, which + " and -u do not go together");
    if (cl.to_stdout && cl.dry_run) return wrong(p, "-c and --dry-run do not go together");
    if (one && cl.files.size() > 1)
        return wrong(p, which + " takes one " + std::string(p.input) + ", not " +
                            std::to_string(cl.files.size()));
    if (cl.output && cl.output->empty()) return wrong(p, "option -o needs a file name");
    if (cl.to_stdout) {
        // The output is the only thing standard output may carry.
        no_texts();
        if (stdout_is_terminal() && !cl.force) {
            // Only a program that keeps a file there has -f.
            say(p, "will not write a " + std::string(p.noun) +
                       " to a terminal; redirect it to a file" +
                       (p.kept.empty() ? "" : ", or give -f"));
            return failed;
        }
    }
    return std::nullopt;
}

std::string kept_words(const drv::program& p, const command_line& cl) {
    // As cp -n: the user asked for no file to be replaced.
    if (cl.no_clobber) return std::string(plat::texts::kept);
    // As gzip -d and flac -d: the user's own file is kept unless told. The
    // MOD beside a module is most often the song it was made from: the
    // ways to keep both come first.
    if (p.kept.empty() || cl.force) return {};
    return std::string(p.kept) + " (-o FILE or -d DIR writes it elsewhere; -f replaces it)";
}

} // namespace host
