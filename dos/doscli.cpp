#include "doscli.h"

#include "callnames.h"
#include "fixedtext.h"
#include "outname.h"
#include "samesong.h"
#include "sequence.h"
#include "songmarks.h"
#include "texts.h"

#include <array>
#include <cstring>
#include <string_view>

namespace dos {

namespace {

using std::string_view;
using namespace std::string_view_literals;

bool has_wildcard(string_view s) {
    return s.find_first_of("*?"sv) != string_view::npos;
}

bool line_open = false;

void end_line() {
    if (line_open) out("\r\n"sv);
    line_open = false;
}

// Text of the shared code, whose lines end in LF, as DOS ends them: CR LF.
// MS-DOS's console starts no new line on a bare LF, and a log written
// through a redirection is read there.
void put_lines(u16 h, string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t end = s.find('\n', at);
        put(h, s.substr(at, end - at));
        if (end == string_view::npos) break;
        put(h, "\r\n"sv);
        at = end + 1;
    }
}

void err_text(string_view s) {
    put_lines(stderr_handle, s);
}

// A message on lines of at most 79 columns, as the 80-column screen shows
// them whole (a line of 80 leaves an empty row): broken at a blank, each
// further line indented by two.
void err_wrapped(string_view s) {
    constexpr std::size_t width = 79, indent = 2;
    std::size_t room = width;
    while (s.size() > room) {
        std::size_t cut = s.rfind(' ', room);
        if (cut == string_view::npos || cut == 0) cut = room; // no blank to break at
        err(s.substr(0, cut));
        err("\r\n  "sv);
        s.remove_prefix(s[cut] == ' ' ? cut + 1 : cut);
        room = width - indent;
    }
    err(s);
    err("\r\n"sv);
}

// Standard output and error. A text without a line end leaves the line
// open while its file converts; once the file has ended, or whatever
// follows it on the screen comes, the line is ended.
class dos_console final : public plat::console {
  public:
    explicit dos_console(const drv::program& p) : p_(p) {}
    void text(string_view s) override {
        end_line();
        put_lines(stdout_handle, s);
        line_open = !s.empty() && s.back() != '\n';
    }
    using plat::console::say;
    // "<program>: <file>: " and the parts; "<program>: " and the parts for
    // a line of the call's own.
    void say(string_view file, std::span<const string_view> parts) override {
        end_line();
        static plat::fixed_text<600> l;
        l.clear();
        l << p_.name << ": "sv << file << (file.empty() ? ""sv : ": "sv);
        for (const string_view& s : parts) l << s;
        err_wrapped(l.view());
    }
    void ended() override { end_line(); }

  private:
    const drv::program& p_;
};

// The matches of a pattern. 256 names, more than a floppy's root holds,
// are what the program's 64 KiB of data leave room for.
constinit drv::call_names<256> matches;

// The outputs already in the folder, read back beside the new one to find
// its song: a window for each, and the headers side by side.
std::array<std::uint8_t, 64> old_window, new_window;
constinit file_source old_file{old_window}, new_file{new_window};
plat::bytes side_by_side;

// /U: the try of its name each match of a pattern put its output under,
// written or found up to date, plus 1 (0 for none): no later match
// replaces it with its own song.
constinit std::array<std::uint16_t, decltype(matches)::capacity> placed_try{};
int this_match = 0;      // the match converting now
unsigned placed_now = 0; // the try its output went to

// What the tries of a file's unique name are made of.
[[gnu::noinline]] string_view base_of(const drv::program& p, string_view name) {
    if (p.amiga_names && !plat::amiga_title(name).empty()) name = plat::amiga_title(name);
    return plat::output_base<plat::name_count::bytes>(name);
}

// Try n of base with ext, NUL-terminated, into at; its length, or 0 for a
// device's name.
[[gnu::noinline]] std::size_t try_name(string_view base, unsigned n, string_view ext, char* at) {
    std::size_t len = plat::tilde_name(base, n, std::span<char, 8>(at, 8));
    if (plat::is_device({at, len})) return 0;
    for (char c : ext) at[len++] = c;
    at[len] = 0;
    return len;
}

// Whether an earlier match put its output under try n of base.
[[gnu::noinline]] bool placed_earlier(const drv::program& p, string_view base, unsigned n) {
    char mine[13], theirs[13];
    try_name(base, n, p.ext, mine);
    for (int j = 0; j < this_match; ++j) {
        const unsigned t = placed_try[static_cast<std::size_t>(j)];
        if (t && try_name(base_of(p, matches.name(j)), t - 1, p.ext, theirs) &&
            plat::same_fat_name(mine, theirs))
            return true;
    }
    return false;
}

// One file's input and output over DOS handles; the names it is given
// stand in static buffers, NUL-terminated.
class dos_files {
    // The atomic output, aimed at one target, compared before it is put in
    // place.
    class file_output final : public plat::output {
      public:
        file_output(dos_files& f, const char* target, plat::voice& v)
            : f_(f), target_(target), v_(v) {}
        bool begin() override { return f_.out_.begin(target_, f_.p_.kept.empty()); }
        plat::sink& out() override { return f_.out_.out(); }
        bool commit() override { return f_.commit(target_, v_); }
        void abandon() override { f_.out_.abandon(); }

      private:
        dos_files& f_;
        const char* target_;
        plat::voice& v_;
    };

  public:
    dos_files(const drv::program& p, string_view prefix, bool unique, bool dry, file_source& in,
              atomic_output& out)
        : p_(p), prefix_(prefix), in_(in), out_(out), unique_(unique), dry_(dry) {}

    bool name(string_view input, string_view& target, drv::ending& e) {
        path& t = target_;
        std::array<char, 16> file; // an 8.3 name
        const std::size_t cut = plat::dos_name_start(input);
        std::size_t n = plat::dos_output_name(input.substr(cut), p_.ext, file);
        const string_view folder = prefix_.empty() ? input.substr(0, cut) : prefix_;
        renamed_ = false;
        if (n == 0 || !join(t, folder, string_view(file.data(), n))) {
            // Beside the input, its name gives none: a root ("A:\\") is a
            // folder; in the folder, the path is too long for DOS.
            e = n == 0 && is_folder(input.data()) ? drv::ending{.what = drv::fault::is_folder}
                : n == 0 || prefix_.empty()
                    ? drv::ending{.what = drv::fault::no_name}
                    : drv::ending{.what = drv::fault::refused, .reason = reason(path_not_found)};
            return false;
        }
        folder_ = folder.size();
        placed_ = drv::placed::written;
        if (unique_ && !(n = unique(input.substr(cut), folder.size(), {file.data(), n}))) {
            e = {drv::fault::refused, "no name of its own is free for it"sv};
            return false;
        }
        target = string_view(t.data(), folder.size() + n);
        return true;
    }
    // /U: the first name of the plain one and its tries with "~1" and on
    // that no file in the folder has, the outputs the call wrote there
    // among them, and that is no device's; into the target after folder,
    // and its length, or 0 when none is free. plain is the plain name.
    [[gnu::noinline]] std::size_t unique(string_view name, std::size_t folder, string_view plain) {
        base_ = base_of(p_, name);
        char* at = target_.data() + folder;
        if (folder + 13 > target_.size() || p_.ext.size() > 4) return 0;
        for (try_ = 0; try_ < tries; ++try_) {
            const std::size_t len = try_name(base_, try_, p_.ext, at);
            if (len && get_attributes(target_.data()).err) {
                renamed_ = !plat::same_fat_name({at, len}, plain);
                return len;
            }
        }
        return 0;
    }
    bool open(string_view input, drv::ending& e) {
        input_ = input.data();
        if (in_.open(input_)) return true;
        e = {in_.error() == is_directory ? drv::fault::is_folder : drv::fault::not_found,
             reason(in_.error())};
        return false;
    }
    bool is_input(string_view target) { return same_file(input_, target.data()); }
    // A DOS name is its FAT name: no other spelling of it stands in the
    // folder, and DOS has no -n.
    void there(string_view, drv::ending&) {}
    plat::outcome convert(string_view target, drv::step_fn step, plat::voice& v, drv::given g) {
        file_output o(*this, target.data(), v);
        return step(in_, o, v, g);
    }
    void why(plat::ended how, drv::ending& e) {
        using drv::fault;
        const u16 err = out_.error();
        switch (how) {
        case plat::ended::done:
            return;
        case plat::ended::refused:
            // A read that failed: the disk's reason, or the user's break.
            if (break_pressed())
                e.reason = reason(interrupted);
            else if (in_.error())
                e.reason = reason(in_.error());
            return;
        case plat::ended::not_begun:
            if (err == file_exists && !p_.kept.empty())
                e = {.what = fault::kept, .kept = p_.kept};
            else if (err == read_only)
                e = {fault::read_only};
            else
                e = {fault::not_written, reason(err)};
            return;
        case plat::ended::not_committed:
            break;
        }
        const char* left = out_.left_behind();
        if (break_pressed() && !out_.in_place())
            e = {fault::refused, reason(interrupted)};
        else if (out_.in_place())
            e = {.what = fault::old_left, .reason = reason(err), .left_as = left};
        else
            e = {.what = fault::not_written, .reason = full(err), .left_as = left ? left : ""};
    }
    void close() { in_.close(); }
    bool dry_run() const { return dry_; }
    bool renamed() const { return renamed_; }
    drv::placed placed_as(string_view& target) {
        if (placed_ != drv::placed::written) target = where_.data();
        return placed_;
    }

  private:
    static constexpr unsigned tries = 1000;
    // The reason a write failed; on a full disk, how much room the output
    // needs, which says whether removing the old one would free enough.
    [[gnu::noinline]] string_view full(u16 err) {
        if (err != disk_full) return reason(err);
        static plat::fixed_text<600> w;
        w.clear();
        w << reason(err) << "; the new "sv << p_.noun << " needs more than the "sv << out_.room()
          << " bytes free"sv << (out_.replacing() ? " beside the old one"sv : ""sv);
        return w.view();
    }
    // What old holds of the song in the output's temporary file.
    [[gnu::noinline]] drv::likeness look(const char* old, drv::song_title* t = nullptr) {
        drv::likeness l = drv::likeness::not_song;
        if (old_file.open(old) && new_file.open(out_.temp_name()))
            l = drv::compare(p_.song, old_file, new_file, side_by_side, t);
        old_file.close();
        new_file.close();
        return l;
    }
    // /U: where among the files of the tries before target's the song is
    // found already; or, without, a file of another song replaced said.
    bool commit(const char* target, plat::voice& v) {
        if (!out_.complete()) return false;
        if (unique_) {
            path& f = found_;
            join(f, string_view(target, folder_));
            unsigned chosen = tries;
            for (unsigned n = 0; n < try_; ++n) {
                if (!try_name(base_, n, p_.ext, f.data() + folder_)) continue;
                const attributes a = get_attributes(f.data());
                if (a.err || (a.attr & attrib::folder)) continue;
                const drv::likeness l = look(f.data());
                if (l == drv::likeness::same_bytes) {
                    placed_now = n;
                    join(where_, f.data());
                    out_.drop();
                    placed_ = drv::placed::up_to_date;
                    return true;
                }
                // Never a read-only file, nor one an earlier match put its
                // song in.
                if (l == drv::likeness::same_song && chosen == tries && p_.kept.empty() &&
                    !(a.attr & attrib::read_only) && !placed_earlier(p_, base_, n))
                    chosen = n;
            }
            placed_now = try_;
            if (chosen != tries) {
                placed_now = chosen;
                try_name(base_, chosen, p_.ext, f.data() + folder_);
                join(where_, f.data());
                if (!dry_) out_.retarget(where_.data());
                placed_ = drv::placed::updated;
            }
        } else if (p_.song && out_.replacing()) {
            drv::song_title t;
            if (look(target, &t) == drv::likeness::other) {
                static plat::fixed_text<600> w;
                w.clear();
                namespace x = plat::texts;
                w << x::replaces << string_view(target) << x::held_other << t.view()
                  << x::keeps_both;
                v.warning(w.view());
            }
        }
        // A dry run leaves the disk as it was: the output, checked to the
        // last byte, is dropped.
        if (dry_) {
            out_.drop();
            return true;
        }
        return out_.place();
    }

    const drv::program& p_;
    string_view prefix_; // the output folder, as a prefix; empty for beside each input
    file_source& in_;
    atomic_output& out_;
    const char* input_ = "";
    static inline path target_, found_, where_;
    std::size_t folder_ = 0; // where the name starts in target_
    string_view base_;       // /U: what the tries are made of
    unsigned try_ = 0;       // /U: the try of the name given
    bool unique_ = false;
    bool dry_ = false; // /DRYRUN: each output made and checked, then dropped
    bool renamed_ = false;
    drv::placed placed_ = drv::placed::written;
};

// One file of a program that shows files and writes none, over the
// input's handle.
class dos_shown {
  public:
    explicit dos_shown(file_source& in) : in_(in) {}
    bool open(string_view input, drv::ending& e) {
        if (in_.open(input.data())) return true;
        // As the host's kstdump says it: the reason alone.
        e = {in_.error() == is_directory ? drv::fault::is_folder : drv::fault::refused,
             reason(in_.error())};
        return false;
    }
    int show(drv::show_fn s, plat::console& con, string_view input, drv::given g, drv::ending&) {
        return s(in_, con, input, g);
    }
    void close() { in_.close(); }

  private:
    file_source& in_;
};

// The files of the call: the one argv[1] names, or the matches of its
// pattern, all in one folder; their outputs, in the fixed table of the
// matches, by whether each was written.
class dos_list {
  public:
    dos_list(plat::console& con, string_view arg, int n, bool unique)
        : con_(con), arg_(arg), n_(n), folder_(arg.substr(0, plat::dos_name_start(arg))),
          unique_(unique) {}

    int count() { return n_; }
    string_view name(int i) {
        current_ = this_match = i;
        if (n_ == 1 && !has_wildcard(arg_)) return arg_;
        join(input_, folder_, matches.name(i));
        return input_.data();
    }
    bool go_on(int i, int st) {
        // The files after it are left alone; a failed one said why.
        if (!break_pressed() || i + 1 == n_) return true;
        if (st == 0) con_.say(arg_, {reason(interrupted)});
        return false;
    }

    // Only the matches of a pattern are more than one; with /U, each has
    // a name no other file has.
    string_view earlier(string_view, string_view) {
        const int j = n_ > 1 && !unique_ ? matches.earlier(current_) : -1;
        if (j < 0) return {};
        join(first_, folder_, matches.name(j));
        return first_.data();
    }
    void add(string_view, string_view) {
        if (n_ == 1) return;
        matches.wrote(current_);
        placed_try[static_cast<std::size_t>(current_)] = static_cast<std::uint16_t>(placed_now + 1);
    }

  private:
    plat::console& con_;
    string_view arg_;
    int n_;
    string_view folder_;
    int current_ = 0;
    bool unique_;
    static inline path input_, first_;
};

// What the command line names: the file or pattern, and the folder for
// the outputs (empty for beside each input) as a prefix.
struct call {
    const char* arg = nullptr;
    path prefix{};
    drv::given g = 0;
    int n = 1;           // the files: 1, or the matches of a pattern
    bool unique = false; // /U
    bool dry = false;    // /DRYRUN
};

// DOS users type options in either case.
bool same_word(string_view a, string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
}

// The help: the banner, the usage line and a line for each argument.
int help(const drv::program& p, plat::console& con) {
    con.text(p.banner);
    con.text(p.dos_usage);
    con.text(p.dos_help);
    return 0;
}

// Reads the command line into c: an argument that begins with '/' is an
// option, as DOS programs take them (no DOS path begins with one), and so
// is one that begins with '-', as the host's are typed ("-?", "-h" and
// "--help" in any case; the host's other options are none of DOS's); the
// status to end with, or -1 to go on.
int parse(const drv::program& p, dos_console& con, int argc, char** argv, call& c) {
    const char* names[2] = {};
    const char* extra = nullptr; // a name past those the usage line takes
    const int most = p.ext.empty() ? 1 : 2;
    int named = 0;
    for (int i = 1; i < argc; ++i) {
        const string_view a = argv[i];
        const bool slash = a.size() >= 2 && a[0] == '/';
        const bool dash = a.size() >= 2 && a[0] == '-';
        const string_view w = a.substr(dash && a[1] == '-' ? 2 : 1);
        if (slash || dash) {
            if (w == "?"sv || same_word(w, "h"sv) || same_word(w, "help"sv)) return help(p, con);
            if (same_word(w, "version"sv)) {
                con.text(p.banner);
                return 0;
            }
            if (!p.ext.empty() && same_word(w, "u"sv)) {
                c.unique = true;
                continue;
            }
            if (!p.ext.empty() && same_word(w, "dryrun"sv)) {
                c.dry = true;
                continue;
            }
            int hit = -1;
            for (int k = 0; p.flags && p.flags[k].name && hit < 0; ++k)
                if (p.flags[k].on_dos && same_word(w, p.flags[k].name)) hit = k;
            if (hit >= 0) {
                c.g |= drv::given(1) << hit;
                continue;
            }
            con.say({}, {"unknown option "sv, a});
            err_text(p.dos_usage);
            return 2;
        }
        if (named < most)
            names[named++] = argv[i];
        else if (!extra)
            extra = argv[i];
    }
    // A program that writes no files takes no output folder.
    if (named == 0 || extra) {
        if (extra)
            con.say(extra, {"one name too many for the usage line"sv});
        else
            con.say({}, {p.no_files});
        err_text(p.dos_usage);
        return 2;
    }
    c.arg = names[0];
    const string_view arg = c.arg;
    if (has_wildcard(arg.substr(0, plat::dos_name_start(arg)))) {
        con.say(arg, {"wildcards stand in the file name only"sv});
        return 2;
    }
    if (named == 2) {
        if (u16 e = output_folder(names[1], c.prefix)) {
            con.say(names[1], {reason(e)});
            return 2;
        }
    }
    if (has_wildcard(arg)) {
        // DOS expands no wildcards: the program does, as COPY does. The
        // pattern itself never names a file.
        if (!find_all(c.arg, matches)) {
            con.say(arg, {p.ext.empty()
                              ? "more than 256 files match; show them in smaller groups"sv
                              : "more than 256 files match; convert them in smaller groups"sv});
            return 1;
        }
        c.n = matches.count();
        if (c.n == 0) {
            con.text(plat::texts::not_found);
            con.say(arg, {reason(file_not_found)});
            return 1;
        }
    }
    return -1;
}

} // namespace

int run(const drv::program& p, int argc, char** argv, file_source& in, atomic_output& out,
        plat::bytes room) {
    side_by_side = room;
    dos_console con(p);
    static call c;
    if (const int st = parse(p, con, argc, argv, c); st >= 0) return st;
    dos_list l(con, c.arg, c.n, c.unique);
    static_assert(drv::files<dos_files> && drv::record<dos_list> && drv::file_list<dos_list>);
    dos_files f(p, c.prefix.data(), c.unique, c.dry, in, out);
    return drv::each_file(p, f, l, con, l, c.g);
}

int show(const drv::program& p, int argc, char** argv, file_source& in) {
    dos_console con(p);
    static call c;
    if (const int st = parse(p, con, argc, argv, c); st >= 0) return st;
    dos_list l(con, c.arg, c.n, false);
    static_assert(drv::shown_files<dos_shown>);
    dos_shown f(in);
    drv::nothing_written rec;
    return drv::each_file(p, f, rec, con, l, c.g);
}

} // namespace dos
