// The per-file sequence every program runs on both systems: the output's
// name, the input opened, the checks against the input itself and against
// what the call wrote before, the step, and how it ended said. The system
// supplies the files, the console and the record of what the call wrote.
// Freestanding.
#pragma once

#include "console.h"
#include "ending.h"
#include "program.h"

#include <concepts>
#include <string_view>

namespace drv {

// What the sequence asks of its system, as concepts: each build's classes
// are called directly, with no table of virtual calls in the DOS program.

// The outputs one call has written, each with the input it came from.
// Several inputs may cut down to one 8-character name (beyond_the_horizon.mod
// and beyond_the_sky.mod both give beyond_t.KST), or differ only in case,
// which the FAT disk that carries them to DOS takes for one name: the later
// one must not silently replace what the earlier one wrote.
template <class R>
concept record = requires(R r, std::string_view target, std::string_view input) {
    // The input an earlier file of the call wrote target from, when that
    // is another input than the one open now (the same one may convert
    // again); empty when there is none.
    { r.earlier(target, input) } -> std::same_as<std::string_view>;
    r.add(target, input);
};

// The system's side of one file: its names, its input and its output.
template <class F>
concept files = requires(F f, std::string_view input, std::string_view& target, ending& e,
                         step_fn step, plat::voice& v, given g, plat::ended how) {
    // Where the output of input goes: beside it, or into the call's output
    // folder. False, with e, when its name gives none.
    { f.name(input, target, e) } -> std::same_as<bool>;
    // False, with e, when the input cannot be opened.
    { f.open(input, e) } -> std::same_as<bool>;
    // Whether the file at target is the open input itself.
    { f.is_input(target) } -> std::same_as<bool>;
    // Runs step over the open input into an output aimed at target.
    { f.convert(target, step, v, g) } -> std::same_as<plat::outcome>;
    // What the system knows of an end that was not done: why a read, the
    // output's begin or its commit failed. e holds the step's own words.
    f.why(how, e);
    // The input and the output are done with.
    f.close();
    // Whether the call writes nothing (--dry-run): every file is named,
    // read and converted as it would be, and the output checked, not made.
    { f.dry_run() } -> std::same_as<bool>;
    // Whether name gave the file another name than the plain rule's: one
    // of its own (-u).
    { f.renamed() } -> std::same_as<bool>;
};

// The files of one call, in the order they were named.
template <class L>
concept file_list = requires(L l, int i, int st) {
    { l.count() } -> std::same_as<int>;
    { l.name(i) } -> std::same_as<std::string_view>;
    // After file i has ended with status st: whether the next goes on. A
    // list that stops says why.
    { l.go_on(i, st) } -> std::same_as<bool>;
};

// Whether the open input may write target: it is not its own output, nor
// one the call wrote from another input.
template <files F, record R>
void check(F& f, R& rec, std::string_view input, std::string_view target, ending& e) {
    if (f.is_input(target))
        e = {fault::is_itself};
    else if (const std::string_view w = rec.earlier(target, input); !w.empty())
        e = {.what = fault::written_from, .earlier = w};
    else
        e = {};
}

// The open input converted into target by the program's step.
template <files F>
void convert(const program& p, F& f, console& con, std::string_view input, std::string_view target,
             given g, ending& e) {
    file_voice v(con, input, f.dry_run());
    const plat::outcome r = f.convert(target, p.step, v, g);
    // A text the step left open ends before the reason is said.
    con.ended();
    if (r.how != plat::ended::done) {
        e = {fault::refused, r.why};
        f.why(r.how, e);
    }
    e.warned = v.warned();
}

// What a file written is said with, where the user would not guess it:
// the name of its own it was given (renamed), or, in a dry run, that it
// would be.
void say_written(console& con, std::string_view input, std::string_view target, bool dry,
                 bool renamed);

template <files F>
void say_written(F& f, console& con, std::string_view input, std::string_view target) {
    say_written(con, input, target, f.dry_run(), f.renamed());
}

// How the files of a call ended, counted for the line said after them.
struct tally {
    unsigned files = 0, converted = 0, warned = 0, renamed = 0, refused = 0, taken = 0,
             unwritten = 0;
    void add(const ending& e, bool was_renamed);
};

// "kstconv: 1740 files: 1700 converted (120 with warnings), 31 refused, 9
// names taken" on standard output, after a call of more than one file.
void summary(const program& p, console& con, const tally& t, bool dry);

// One file, from its name to how it ended, said; its status.
template <files F, record R>
int run_file(const program& p, F& f, R& rec, console& con, std::string_view input, given g,
             tally* t = nullptr) {
    std::string_view target;
    ending e;
    if (f.name(input, target, e) && f.open(input, e)) {
        check(f, rec, input, target, e);
        if (e.what == fault::none) convert(p, f, con, input, target, g, e);
        if (e.what == fault::none) {
            rec.add(target, input);
            say_written(f, con, input, target);
        }
        f.close();
    }
    if (t) t->add(e, f.renamed());
    return tell(p, con, input, target, e);
}

// Every file of the list in turn; 0 when each was converted, else 1.
template <files F, record R, file_list L>
int each_file(const program& p, F& f, R& rec, console& con, L& l, given g) {
    int st = 0;
    tally t;
    for (int i = 0; i < l.count(); ++i) {
        const int r = run_file(p, f, rec, con, l.name(i), g, &t);
        if (r != 0) st = 1;
        if (!l.go_on(i, r)) {
            st = 1;
            break;
        }
    }
    if (l.count() > 1) summary(p, con, t, f.dry_run());
    return st;
}

} // namespace drv
