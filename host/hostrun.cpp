/*
 * Takes a program from its command line to its status. Programs that only show files or run in
 * parallel are handed on; otherwise one host_files, console and record serve the inputs in turn,
 * and a failure marks the status without stopping the loop.
 */
#include "hostrun.h"

#include "cli.h"
#include "hostconsole.h"
#include "hostfiles.h"
#include "oneout.h"
#include "parallel.h"
#include "showfiles.h"
#include "unpack.h"

namespace host {

int run(const drv::program& p, int argc, char** argv) {
    command_line cl;
    if (auto st = start(p, argc, argv, cl)) return *st;
    if (p.show) return show_each(p, cl);
    if (auto st = check_one_output(p, cl)) return *st;
    if (p.parallel) return parallel(p, cl);
    host_files f(p, cl);
    host_console con(p, cl.quiet);
    call_record done;
    f.names_from(done);
    file_record rec(done, f);
    // Each input in turn, an archive's members among them, as each_file
    // runs a list whose length it knows.
    inputs l(p, cl);
    input in;
    drv::tally t;
    int st = ok;
    unsigned n = 0;
    while (l.next(in)) {
        if (!in.note.empty()) {
            con.note(in.name, in.note);
            continue;
        }
        f.take(&in);
        if (drv::run_file(p, f, rec, con, in.name, cl.given, &t) != ok) st = failed;
        ++n;
    }
    // f outlives in, so it must not keep a pointer to it.
    f.take(nullptr);
    if (n > 1) drv::summary(p, con, t, cl.dry_run);
    return st;
}

} // namespace host
