#include "parallel.h"

#include "batch.h"
#include "hostfiles.h"

#include <algorithm>
#include <memory>
#include <string>

namespace plat {

namespace {

// Files converted at once, at most.
constexpr unsigned most_jobs = 64;

// One file of a call that converts a few at once, from its first part to
// its end.
struct job {
    job(const drv::program& p, const command_line& cl) : files(p, cl), con(p, cl.quiet) {}
    host_files files;
    host_console con;
    std::string arg;
    std::optional<file_id> id;
    drv::ending end; // how its rest ended, for the tally
};

// The input, opened once no earlier file still on its way can change what
// its name stands for: a file that is not there may be one an earlier file
// is writing (kstconv a.mod a.KST), one that is there may be one an earlier
// file replaces.
bool open_in_turn(job& j, const written& done, batch& b, drv::ending& e) {
    if (!j.files.open(j.arg, e)) {
        if (!b.busy()) return false;
        b.finish_through(b.count() - 1);
        if (!j.files.open(j.arg, e)) return false;
    }
    while (const auto m = done.replacing(j.files.input_id())) {
        b.finish_through(*m);
        j.files.close();
        if (!j.files.open(j.arg, e)) return false;
    }
    return true;
}

// The first part of a file, in the order the files were named: where its
// output goes, the input opened and the checks, each once the earlier
// files it depends on have ended; the rest goes on on a worker.
int begin_file(const drv::program& p, const command_line& cl, const std::string& arg, written& done,
               batch& b, drv::tally& t) {
    auto j = std::make_shared<job>(p, cl);
    j->arg = arg;
    j->files.names_from(done);
    drv::ending e;
    std::string_view target;
    auto ended_now = [&] {
        t.add(e, false);
        return drv::tell(p, j->con, arg, target, e);
    };
    if (!j->files.name(arg, target, e)) return ended_now();
    // Whether this file may write the name depends on an earlier one's outcome.
    if (const auto m = done.writing(j->files.target())) b.finish_through(*m);
    if (!open_in_turn(*j, done, b, e)) return ended_now();
    j->id = j->files.input_id();
    call_record rec(done, j->files);
    drv::check(j->files, rec, arg, target, e);
    if (e.what != drv::fault::none) {
        j->files.close();
        return ended_now();
    }
    const std::size_t n = b.count();
    done.begin(j->files.target(), n, j->files.at().id);
    b.later(
        [&p, &cl, j] {
            const std::string& to = j->files.target();
            drv::ending& r = j->end;
            drv::convert(p, j->files, j->con, j->arg, to, cl.given, r);
            if (r.what == drv::fault::none) drv::say_written(j->files, j->con, j->arg, to);
            // Its buffers back to the thread that read it.
            j->files.close();
            return drv::tell(p, j->con, j->arg, to, r);
        },
        [j, n, &done, &t](int st) {
            done.end(n, st == ok, j->arg, j->id);
            t.add(j->end, j->files.renamed());
        });
    return ok;
}

} // namespace

int parallel(const drv::program& p, const command_line& cl) {
    const unsigned jobs = cl.jobs ? static_cast<unsigned>(std::stoul(*cl.jobs)) : default_jobs();
    written done;
    drv::tally t;
    int st;
    {
        batch b(static_cast<unsigned>(std::min<std::size_t>(jobs, cl.files.size())));
        for (const auto& f : cl.files) b.next([&] { return begin_file(p, cl, f, done, b, t); });
        st = b.finish();
    }
    if (cl.files.size() > 1) {
        host_console con(p, cl.quiet);
        drv::summary(p, con, t, cl.dry_run);
    }
    return st;
}

std::optional<int> check_jobs(const drv::program& p, const command_line& cl) {
    if (cl.jobs) {
        const std::string& v = *cl.jobs;
        if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(v) < 1 || std::stoul(v) > most_jobs)
            return wrong(p, "option -j takes a number of files from 1 to " +
                                std::to_string(most_jobs) + ", not \"" + v + "\"");
    }
    return std::nullopt;
}

} // namespace plat
