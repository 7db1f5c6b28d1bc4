// The per-file sequence every program runs on both systems, in two parts:
// the output's name, the input opened, the checks against the input itself
// and against what the call wrote before; then the step, the output
// recorded, and how it ended said and counted. The system supplies the
// files, the console and the record of what the call wrote, and runs the
// parts in turn (each_file) or, on the host, the second on a worker.
// Freestanding.
#pragma once

#include "console.h"
#include "ending.h"
#include "program.h"

#include <concepts>
#include <cstdint>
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

// Where a file converted put its output: under the name it was given, or,
// with -u, where an earlier call put the same song: there already, byte
// for byte, or replaced there by what this conversion made of it.
enum class placed : std::uint8_t { written, up_to_date, updated };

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
    // What the folder holds already at target's name, as a FAT disk tells
    // names (in upper case); e, when the output is not to be written
    // there: a file of that name in another case, or, with -n, any file.
    f.there(target, e);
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
    // After a conversion that ended well: where its output went; target
    // becomes the name of the file there, when that is another.
    { f.placed_as(target) } -> std::same_as<placed>;
};

// The system's side of one file of a program that shows files and writes
// none (kstdump): no output to name, so nothing to check it against.
template <class F>
concept shown_files = requires(F f, std::string_view input, ending& e, show_fn show,
                               plat::console& con, given g) {
    // False, with e, when the input cannot be opened.
    { f.open(input, e) } -> std::same_as<bool>;
    // Runs show over the open input; its status. e, when the system could
    // not read on (the host's files throw).
    { f.show(show, con, input, g, e) } -> std::same_as<int>;
    f.close();
};

// The record of a call that writes nothing.
struct nothing_written {
    std::string_view earlier(std::string_view, std::string_view) { return {}; }
    void add(std::string_view, std::string_view) {}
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
// one the call wrote from another input, nor taken by a file there.
template <files F, record R>
void check(F& f, R& rec, std::string_view input, std::string_view target, ending& e) {
    if (f.is_input(target))
        e = {fault::is_itself};
    else if (const std::string_view w = rec.earlier(target, input); !w.empty())
        e = {.what = fault::written_from, .earlier = w};
    else
        e = {};
    if (e.what == fault::none) f.there(target, e);
}

// What a step says of its file, said on the console. A dry run converts
// nothing: its texts, which tell of converting, are not said.
class file_voice final : public plat::voice {
  public:
    file_voice(plat::console& c, std::string_view file, bool dry = false)
        : c_(c), file_(file), dry_(dry) {}
    void warning(std::string_view words) override {
        warned_ = true;
        c_.say(file_, {"warning: ", words});
    }
    void note(std::string_view words) override { c_.note(file_, words); }
    void text(std::string_view words) override {
        if (!dry_) c_.text(words);
    }
    bool dry() const override { return dry_; }
    std::string_view file() const override { return file_; }
    bool warned() const { return warned_; }

  private:
    plat::console& c_;
    std::string_view file_;
    bool dry_;
    bool warned_ = false;
};

// The open input converted into target by the program's step.
template <files F>
void convert(const program& p, F& f, plat::console& con, std::string_view input,
             std::string_view target, given g, ending& e) {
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
// A song found where an earlier call put it is said too, up to date or
// updated.
void say_written(plat::console& con, std::string_view input, std::string_view target, bool dry,
                 bool renamed, placed how = placed::written);

template <files F>
void say_written(F& f, plat::console& con, std::string_view input, std::string_view target,
                 placed how) {
    say_written(con, input, target, f.dry_run(), f.renamed() && how == placed::written, how);
}

// How the files of a call ended, counted for the line said after them.
struct tally {
    unsigned files = 0, converted = 0, warned = 0, renamed = 0, refused = 0, taken = 0,
             unwritten = 0, up_to_date = 0, updated = 0;
    unsigned kept = 0; // outputs there already, left as they are (-n)
    // A break: the file it stopped, and the files after it, left alone.
    unsigned interrupted = 0, not_tried = 0;
    void add(const ending& e, bool was_renamed, placed how = placed::written);
    // The counts of files counted apart (each on its worker).
    tally& operator+=(const tally& o) {
        files += o.files;
        converted += o.converted;
        warned += o.warned;
        renamed += o.renamed;
        refused += o.refused;
        taken += o.taken;
        unwritten += o.unwritten;
        kept += o.kept;
        up_to_date += o.up_to_date;
        updated += o.updated;
        interrupted += o.interrupted;
        not_tried += o.not_tried;
        return *this;
    }
};

// "kstconv: 1740 files: 1700 converted (120 with warnings), 31 refused, 9
// names taken" on standard output, after a call of more than one file.
void summary(const program& p, plat::console& con, const tally& t, bool dry);

// One file on its way through the sequence. Its two parts may run apart,
// the second on a worker (the host's -j): what the first found is handed
// to it here.
struct one_file {
    std::string_view input;
    std::string_view target = {}; // where its output goes, once named
    ending e = {};                // how it ended; none while it goes on
    bool opened = false;          // its input is open, to be closed
};

// The first part of a file, which must run in the order the files were
// named: its output named, its input opened, the checks against what the
// files before it wrote. True when the second part converts it; else the
// second part only closes it and says how it ended.
template <class F, record R>
requires files<F> || shown_files<F>
bool begin_file(F& f, R& rec, one_file& o) {
    if constexpr (shown_files<F>) {
        return f.open(o.input, o.e);
    } else if (f.name(o.input, o.target, o.e) && f.open(o.input, o.e)) {
        o.opened = true;
        check(f, rec, o.input, o.target, o.e);
    }
    return o.e.what == fault::none;
}

// The second part, in line or on a worker: the step (or show), the output
// recorded and said, the file's end said and counted; its status.
template <class F, record R>
requires files<F> || shown_files<F>
int end_file(const program& p, F& f, R& rec, plat::console& con, one_file& o, given g,
             tally* t = nullptr) {
    int st = 0;
    [[maybe_unused]] placed how = placed::written;
    if constexpr (shown_files<F>) {
        if (o.e.what == fault::none) {
            st = f.show(p.show, con, o.input, g, o.e);
            f.close();
        }
    } else if (o.opened) {
        if (o.e.what == fault::none) convert(p, f, con, o.input, o.target, g, o.e);
        if (o.e.what == fault::none) {
            how = f.placed_as(o.target);
            rec.add(o.target, o.input);
            say_written(f, con, o.input, o.target, how);
        }
        f.close();
    }
    if constexpr (!shown_files<F>)
        if (t) t->add(o.e, f.renamed(), how);
    if (o.e.what != fault::none) st = tell(p, con, o.input, o.target, o.e);
    return st;
}

// One file, from its name to how it ended, said; its status.
template <class F, record R>
requires files<F> || shown_files<F>
int run_file(const program& p, F& f, R& rec, plat::console& con, std::string_view input, given g,
             tally* t = nullptr) {
    one_file o{input};
    begin_file(f, rec, o);
    return end_file(p, f, rec, con, o, g, t);
}

// Every file of the list in turn; 0 when each was converted, else 1. A
// program that writes no files says no summary.
template <class F, record R, file_list L>
requires files<F> || shown_files<F>
int each_file(const program& p, F& f, R& rec, plat::console& con, L& l, given g) {
    int st = 0;
    tally t;
    for (int i = 0; i < l.count(); ++i) {
        const tally before = t;
        const int r = run_file(p, f, rec, con, l.name(i), g, &t);
        if (r != 0) st = 1;
        if (!l.go_on(i, r)) {
            // The break stopped this file, unless it had ended well; the
            // rest were never tried.
            if (r != 0) {
                t = before;
                ++t.files;
                ++t.interrupted;
            }
            t.files += static_cast<unsigned>(l.count() - i - 1);
            t.not_tried = static_cast<unsigned>(l.count() - i - 1);
            st = 1;
            break;
        }
    }
    if constexpr (!shown_files<F>)
        if (l.count() > 1) summary(p, con, t, f.dry_run());
    return st;
}

} // namespace drv
