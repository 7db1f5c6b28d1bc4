#include "parallel.h"

#include "atomic.h"
#include "batch.h"
#include "errors.h"
#include "hostconsole.h"
#include "hostfiles.h"
#include "unpack.h"

#include <algorithm>
#include <memory>
#include <string>

namespace host {

namespace {

// A file's input and output while earlier files of the call may still be
// on their way: before it decides where it writes and what it reads, it
// waits for the outcome of any earlier file that decides it.
class job_files : public host_files {
  public:
    job_files(const drv::program& p, const command_line& cl, call_record& done, batch& b)
        : host_files(p, cl), done_(done), b_(b) {
        names_from(done);
    }

    // Whether this file may write the name depends on an earlier one's
    // outcome.
    bool name(std::string_view input, std::string_view& target, drv::ending& e) {
        number(b_.count());
        if (!host_files::name(input, target, e)) return false;
        if (const auto m = done_.writing(this->target())) b_.finish_through(*m);
        return true;
    }

    // The input, opened once no earlier file still on its way can change
    // what its name stands for: a file that is not there may be one an
    // earlier file is writing (kstconv a.mod a.KST), one that is there may
    // be one an earlier file replaces.
    bool open(std::string_view input, drv::ending& e) {
        if (!host_files::open(input, e)) {
            if (!b_.busy()) return false;
            b_.finish_through(b_.count() - 1);
            e = {};
            if (!host_files::open(input, e)) return false;
        }
        while (const auto m = done_.replacing(input_id())) {
            b_.finish_through(*m);
            close();
            if (!host_files::open(input, e)) return false;
        }
        return true;
    }

  private:
    call_record& done_;
    batch& b_;
};

// What the rest of a file wrote, kept until its turn: the call's record is
// the calling thread's alone.
struct held_record {
    bool wrote = false;
    std::string at; // where: -u may find the song in another file
    std::string_view earlier(std::string_view, std::string_view) { return {}; }
    void add(std::string_view target, std::string_view) {
        wrote = true;
        at = target;
    }
};

static_assert(drv::files<job_files> && drv::record<held_record>);

// One file of a call that converts a few at once, from its first part to
// its end.
struct job {
    job(const drv::program& p, const command_line& cl, call_record& done, batch& b, input&& i)
        : files(p, cl, done, b), con(p, cl.quiet), in(std::move(i)), arg(in.name), file{arg} {
        files.take(&in);
    }

    // Its output written whole: kept to be put in place in its turn, with
    // how much the file had said by then.
    void written(std::unique_ptr<atomic_output> o) {
        out = std::move(o);
        said = log->size();
        open = con.open();
    }

    // In its turn: the output put in place; the file's status.
    int put(const drv::program& p, int st) {
        if (!out) return st;
        try {
            out->put();
        } catch (...) {
            st = unput(p);
        }
        out.reset();
        return st;
    }

    // The output could not be put in place: the file ends as one whose
    // output failed at its commit, and nothing it said after that is said.
    int unput(const drv::program& p) {
        std::string reason;
        drv::ending e = caught(reason);
        e.warned = file.e.warned;
        log->cut(said);
        if (open) host::out("\n");
        rec.wrote = false;
        t = {};
        t.add(e, files.renamed());
        return drv::tell(p, con, arg, file.target, e);
    }

    job_files files;
    host_console con;
    input in; // its bytes, where it is read whole, until the job is done
    std::string arg;
    drv::one_file file;
    std::optional<file_id> id;
    held_record rec;
    drv::tally t; // its rest's, for the call's once its turn comes
    held* log = nullptr;
    std::unique_ptr<atomic_output> out;
    std::size_t said = 0;
    bool open = false;
};

// The first part of a file, in the order the files were named, each once
// the earlier files it depends on have ended; the rest goes on on a worker.
int begin_job(const drv::program& p, const command_line& cl, input&& in, call_record& done,
              batch& b, drv::tally& t) {
    auto j = std::make_shared<job>(p, cl, done, b, std::move(in));
    file_record rec(done, j->files);
    if (!drv::begin_file(j->files, rec, j->file)) {
        const int st = drv::end_file(p, j->files, rec, j->con, j->file, cl.given, &t);
        j->files.settle();
        return st;
    }
    j->id = j->files.input_id();
    const std::size_t n = b.count();
    done.begin(j->files.target(), n, j->files.at().id);
    // The rest closes the file on the worker: its buffers go back to the
    // thread that read it.
    auto rest = [&p, &cl, j] {
        return drv::end_file(p, j->files, j->rec, j->con, j->file, cl.given, &j->t);
    };
    held& log = b.later(
        rest,
        [j, n, &done, &t](int) {
            done.end(n, j->rec.wrote, j->arg, j->id, &j->rec.at);
            j->files.settle();
            t += j->t;
        },
        [j, &p](int st) { return j->put(p, st); });
    // Each output put in place in its turn, once the files before it are
    // said: a signal leaves written what was said. One file at a time, its
    // messages go out as they come and its commit puts it in place.
    if (b.holds()) {
        j->log = &log;
        j->files.commits_to(
            [w = j.get()](std::unique_ptr<atomic_output> o) { w->written(std::move(o)); });
    }
    return ok;
}

} // namespace

int parallel(const drv::program& p, const command_line& cl) {
    const unsigned jobs = cl.jobs ? static_cast<unsigned>(std::stoul(*cl.jobs)) : default_jobs();
    call_record done;
    drv::tally t;
    int st;
    std::size_t n = 0;
    {
        // One file at a time for one file, but an archive of many songs as
        // one argument gets as many workers as asked.
        const std::size_t most =
            cl.files.size() == 1 && is_archive(cl.files[0]) ? jobs : cl.files.size();
        batch b(static_cast<unsigned>(std::min<std::size_t>(jobs, most)));
        done.wait_with([&b](std::size_t m) { b.finish_through(m); });
        // The inputs, an archive's members among them, each in its turn; a
        // note of an archive is said in its turn too.
        inputs l(p, cl);
        input in;
        while (l.next(in)) {
            if (!in.note.empty()) {
                b.next([&] {
                    host_console(p, cl.quiet).note(in.name, in.note);
                    return ok;
                });
                continue;
            }
            b.next([&] { return begin_job(p, cl, std::move(in), done, b, t); });
            ++n;
        }
        st = b.finish();
        done.wait_with(nullptr);
    }
    if (n > 1) {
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

} // namespace host
