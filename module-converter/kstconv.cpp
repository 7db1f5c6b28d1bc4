// kstconv: each 4-channel ProTracker MOD named in, one module beside it out.
#include "atomic.h"
#include "batch.h"
#include "cli.h"
#include "convertmod.h"
#include "names.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

const char usage[] = "usage: kstconv [-q] [-d DIR] [-j N] FILE.MOD...\n";

const plat::own_option flags[] = {{"jobs", 'j', "a number"}, {nullptr}};

const plat::program prog{
    .name = "kstconv",
    .banner = kst::kstconv_banner,
    .usage = usage,
    .output = "module",
    .flags = flags,
};

// Files converted at once, at most.
constexpr unsigned most_jobs = 64;

// One MOD of the call, from its first part to its end.
struct job {
    std::string arg, target;
    std::optional<plat::file_source> mod;
    std::optional<plat::file_id> id;
    plat::target_state at;
};

// The input, opened once no earlier file still on its way can change what
// its name stands for: a file that is not there may be one an earlier file
// is writing (kstconv a.mod a.KST), one that is there may be one an earlier
// file replaces.
void open_in_turn(job& j, const plat::written& done, plat::batch& b) {
    try {
        plat::open_input(j.arg, j.mod);
    } catch (const std::exception&) {
        if (!b.busy()) throw;
        b.finish_through(b.count() - 1);
        plat::open_input(j.arg, j.mod);
    }
    while (const auto m = done.replacing(j.mod->id())) {
        b.finish_through(*m);
        j.mod.reset();
        plat::open_input(j.arg, j.mod);
    }
}

// The rest of a MOD, which may run beside other files': read, translated,
// written.
int convert(job& j) {
    const int st = plat::guard(prog, j.arg, [&] {
        plat::file_voice v(prog, j.arg);
        plat::file_output out(j.target, j.at, {plat::io_chunk, {}, [&j] {
                                                   plat::warn_dos_name(prog, j.arg, j.target);
                                               }});
        kst::conversion c;
        return plat::finish(kst::convert_mod(*j.mod, c, out, v), out.why());
    });
    j.mod.reset(); // its buffer back to the thread that read it
    return st;
}

// The first part of a MOD, in the order the files were named: where its
// output goes, the input opened and the check against what the files
// before it wrote, each once the earlier files it depends on have ended.
int begin_file(const plat::command_line& cl, const std::string& arg, plat::written& done,
               plat::batch& b) {
    return plat::guard(prog, arg, [&] {
        auto j = std::make_shared<job>();
        j->arg = arg;
        j->target = plat::output_path(cl, arg, ".KST");
        // Whether this file may write the name depends on an earlier one's outcome.
        if (const auto m = done.writing(j->target)) b.finish_through(*m);
        open_in_turn(*j, done, b);
        j->id = j->mod->id();
        j->at = plat::look_at(j->target);
        done.check(j->target, j->at, arg, j->id);
        const std::size_t n = b.count();
        done.begin(j->target, n, j->at.id);
        b.later([j] { return convert(*j); },
                [j, n, &done](int st) { done.end(n, st == plat::ok, j->arg, j->id); });
        return plat::ok;
    });
}

// -j N: a whole number from 1 to most_jobs, or nothing.
std::optional<unsigned> jobs_of(const std::string& v) {
    if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned n = static_cast<unsigned>(std::stoul(v));
    if (n < 1 || n > most_jobs) return std::nullopt;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    unsigned jobs = plat::default_jobs();
    if (const auto v = cl.values.find("jobs"); v != cl.values.end()) {
        const auto n = jobs_of(v->second);
        if (!n) {
            return plat::wrong(prog, "option -j takes a number of files from 1 to " +
                                         std::to_string(most_jobs) + ", not \"" + v->second + "\"");
        }
        jobs = *n;
    }
    plat::written done;
    plat::batch b(static_cast<unsigned>(std::min<std::size_t>(jobs, cl.files.size())));
    for (const auto& f : cl.files) b.next([&] { return begin_file(cl, f, done, b); });
    return b.finish();
}
