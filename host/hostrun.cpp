#include "hostrun.h"

#include "cli.h"
#include "hostconsole.h"
#include "hostfiles.h"
#include "oneout.h"
#include "parallel.h"
#include "showfiles.h"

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
    arg_list l(cl.files);
    return drv::each_file(p, f, rec, con, l, cl.given);
}

} // namespace host
