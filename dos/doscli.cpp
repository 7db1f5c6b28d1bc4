#include "doscli.h"
#include "outname.h"
#include "texts.h"

#include <array>
#include <cstring>
#include <string_view>

namespace dos {

namespace {

using std::string_view;

bool has_wildcard(string_view s) {
    return s.find_first_of("*?") != string_view::npos;
}

// The folder argument as a prefix for output names ("C:\KST" gives
// "C:\KST\"), or the reason it names no folder.
u16 folder_prefix(string_view dir, path& prefix) {
    if (dir.empty() || has_wildcard(dir) || dir.size() + 14 > prefix.size()) return path_not_found;
    const char last = dir.back();
    const bool ends = last == '\\' || last == '/' || last == ':';
    join(prefix, dir, ends ? "" : "\\");
    string_view bare = dir;
    if (last == '\\' || last == '/') bare.remove_suffix(1);
    if (bare.empty() || bare.back() == ':') {
        // A root or a drive's current folder: there when its drive is.
        static path probe;
        static char full[128];
        join(probe, string_view(prefix.data()), "X");
        return truename(probe.data(), full) ? u16(path_not_found) : u16(0);
    }
    static path folder;
    join(folder, bare, "");
    const attributes a = get_attributes(folder.data());
    if (a.err) return a.err;
    return (a.attr & 0x10) ? u16(0) : u16(not_a_folder);
}

// The matches of a pattern, taken all before the first is converted: the
// outputs and temporary files made in the same folder would otherwise be
// found too. 256 names, more than a floppy's root holds, are what the
// program's 64 KiB leave room for; 13 bytes hold an 8.3 name.
constexpr int max_matches = 256;
std::array<char, max_matches * 13> matches;
std::array<bool, max_matches> written;
found dta;

const char* match(int i) {
    return matches.data() + 13 * i;
}

// The output's name without its folder: "SONG.KST" for SONG.MOD.
[[gnu::noinline]] bool output_file(const program& p, string_view file, std::array<char, 16>& name) {
    return plat::dos_output_name(file, p.ext, name) != 0;
}

bool line_open = false;

void end_line() {
    if (line_open) out("\r\n");
    line_open = false;
}

// What the step says, as the host words it.
class file_voice final : public plat::voice {
  public:
    file_voice(const program& p, string_view file) : p_(p), file_(file) {}
    void warning(string_view words) override { say(p_, file_, {"warning: ", words}); }
    void note(string_view words) override { say(p_, file_, {words}); }
    void text(string_view words) override { dos::text(words); }

  private:
    const program& p_;
    string_view file_;
};

// The atomic output, aimed at one target.
class file_output final : public plat::output {
  public:
    file_output(atomic_output& o, const char* target, bool replace)
        : o_(o), target_(target), replace_(replace) {}
    bool begin() override { return o_.begin(target_, replace_); }
    plat::sink& out() override { return o_.out(); }
    bool commit() override { return o_.commit(); }
    void abandon() override { o_.abandon(); }

  private:
    atomic_output& o_;
    const char* target_;
    bool replace_;
};

int open_input(const program& p, file_source& in, const char* input, const char* target) {
    if (!in.open(input)) {
        text(plat::texts::not_found);
        return fail(p, input, reason(in.error()));
    }
    if (!same_file(input, target)) return -1;
    in.close();
    say(p, input, {plat::texts::output_name, target, plat::texts::is_itself});
    return 1;
}

int fail_begin(const program& p, const char* input, const char* target, const atomic_output& out) {
    if (out.error() == file_exists && p.kept) {
        say(p, input, {target, p.kept});
        return 1;
    }
    if (out.error() != read_only) return fail(p, target, reason(out.error()));
    say(p, input, {target, plat::texts::read_only});
    return 1;
}

int fail_commit(const program& p, const char* input, const char* target, const atomic_output& out) {
    if (break_pressed() && !out.written()) return fail(p, input, reason(dos::interrupted));
    const char* why = reason(out.error());
    if (out.written()) {
        say(p, target,
            {"it is written, but the old ", p.noun, " could not be removed and is left as ",
             out.left_behind(), " (", why, ")"});
        return 1;
    }
    const bool both = out.error() == disk_full && out.replacing();
    const bool left = out.left_behind() != nullptr;
    say(p, target,
        {why, both ? "; replacing it needs room for the old and the new " : "", both ? p.noun : "",
         both ? " at once" : "", left ? "; the old " : "", left ? p.noun : "",
         left ? " is left as " : "", left ? out.left_behind() : ""});
    return 1;
}

// Converts input into target: opened, the step run, and how it ended said.
int convert_file(const program& p, const char* input, const char* target, file_source& in,
                 atomic_output& out, convert_fn convert) {
    if (const int st = open_input(p, in, input, target); st >= 0) return st;
    struct closing {
        file_source& in;
        ~closing() { in.close(); }
    } closed{in};
    file_voice v(p, input);
    file_output o(out, target, p.kept == nullptr);
    const plat::outcome r = convert(in, o, v);
    switch (r.how) {
    case plat::ended::done:
        return 0;
    case plat::ended::refused:
        // A read that failed: the disk's reason, or the user's break.
        return fail(p, input,
                    break_pressed() ? reason(interrupted)
                    : in.error()    ? reason(in.error())
                                    : r.why);
    case plat::ended::not_begun:
        return fail_begin(p, input, target, out);
    case plat::ended::not_committed:
        break;
    }
    return fail_commit(p, input, target, out);
}

int convert_one(const program& p, const char* input, const path& prefix, file_source& in,
                atomic_output& out, convert_fn convert) {
    static path target;
    if (plat::dos_output_name(input, p.ext, target) == 0)
        return fail(p, input, plat::texts::no_name);
    if (prefix[0]) {
        static path name;
        const string_view t(target.data());
        join(name, t.substr(plat::dos_name_start(t)), "");
        if (!join(target, string_view(prefix.data()), string_view(name.data())))
            return fail(p, input, reason(path_not_found));
    }
    return convert_file(p, input, target.data(), in, out, convert);
}

} // namespace

void text(std::string_view s) {
    end_line();
    out(s);
    line_open = !s.empty() && s.back() != '\n';
}

int start(const program& p, int argc, char** argv) {
    if (argc == 2) {
        const string_view a = argv[1];
        if (a == "--help" || a == "-h" || a == "--version") {
            text(p.banner);
            if (a != "--version") text(p.usage);
            return 0;
        }
    }
    if (argc != 2 && argc != 3) {
        text(p.banner);
        text(p.usage);
        return 2;
    }
    return -1;
}

[[gnu::noinline]] void say(const program& p, string_view file,
                           std::initializer_list<string_view> parts) {
    end_line();
    err(p.name);
    err(": ");
    err(file);
    err(": ");
    for (string_view s : parts) err(s);
    err("\n");
}

int fail(const program& p, string_view file, string_view reason) {
    say(p, file, {reason});
    return 1;
}

int each_file(const program& p, int argc, char** argv, file_source& in, atomic_output& out,
              convert_fn convert) {
    static path prefix;
    prefix[0] = 0;
    if (argc == 3) {
        if (u16 e = folder_prefix(argv[2], prefix)) {
            fail(p, argv[2], reason(e));
            return 2;
        }
    }
    const string_view arg = argv[1];
    if (!has_wildcard(arg)) return convert_one(p, argv[1], prefix, in, out, convert);

    // DOS expands no wildcards: the program does, as COPY does. The
    // pattern itself never names a file.
    set_dta(dta);
    int n = 0;
    for (u16 e = find_first(argv[1], 0); !e; e = find_next()) {
        if (n == max_matches)
            return fail(p, arg, "more than 256 files match; convert them in smaller groups");
        std::memcpy(matches.data() + 13 * n, dta.name, 13);
        matches[13 * n + 12] = 0;
        written[n++] = false;
    }
    if (n == 0) {
        text(plat::texts::not_found);
        return fail(p, arg, reason(file_not_found));
    }

    const string_view folder = arg.substr(0, plat::dos_name_start(arg));
    int st = 0;
    for (int i = 0; i < n; ++i) {
        static path input;
        join(input, folder, match(i));
        // Two names of one folder can give one output (SONG.MOD and
        // SONG.NST): the second must not replace what the first wrote.
        std::array<char, 16> mine{}, theirs{};
        // An input that is its own output is refused as such, later.
        const bool named = output_file(p, match(i), mine) &&
                           (prefix[0] || string_view(mine.data()) != string_view(match(i)));
        int earlier = -1;
        for (int j = 0; named && j < i && earlier < 0; ++j)
            if (written[j] && output_file(p, match(j), theirs) &&
                string_view(theirs.data()) == string_view(mine.data()))
                earlier = j;
        if (earlier >= 0) {
            static path first, target;
            join(first, folder, match(earlier));
            join(target, prefix[0] ? string_view(prefix.data()) : folder, mine.data());
            say(p, input.data(),
                {plat::texts::output_name, target.data(), plat::texts::written_from, first.data()});
            st = 1;
            continue;
        }
        const int r = convert_one(p, input.data(), prefix, in, out, convert);
        if (r == 0)
            written[i] = true;
        else
            st = 1;
        // The files after it are left alone; a failed one said why.
        if (break_pressed() && i + 1 < n)
            return r == 0 ? fail(p, arg, reason(dos::interrupted)) : 1;
    }
    return st;
}

} // namespace dos
