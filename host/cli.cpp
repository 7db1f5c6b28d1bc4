#include "cli.h"

#include "help.h"
#include "hostconsole.h"
#include "interrupt.h"
#include "names.h"
#include "posfile.h"
#include "process.h"
#include "stream.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <getopt.h>
#include <system_error>

namespace host {

namespace {

// The output folder must be one before any file is converted.
std::optional<int> check_folder(const drv::program& p, const std::string& dir) {
    std::error_code ec;
    const auto st = std::filesystem::status(fs_name(dir), ec);
    // In the POSIX words on every host: Windows words a missing name otherwise.
    if (st.type() == std::filesystem::file_type::not_found)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else if (!ec && !std::filesystem::is_directory(st))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return std::nullopt;
    say(p, shown(dir) + ": " + ec.message());
    return bad_usage;
}

// The banner, usage or help on standard output.
void print(std::string_view a, std::string_view b = {}) {
    for (std::string_view s : {a, b})
        if (!s.empty()) std::fwrite(s.data(), 1, s.size(), stdout);
}

// What an option means: the host's own, or the program's n-th (own + n).
enum meaning : int {
    help = 'h',
    dir = 'd',
    hush = 'q',
    version = 256,
    jobs,
    force,
    stdo,
    file,
    keep,
    uniq,
    dry,
    own = 300
};

struct host_option {
    const char* name;
    char letter = 0;
    const char* value = nullptr; // its argument in the user's words, or null
    int means = 0;
    const char* meta = nullptr; // its argument in the help ("DIR")
    // Its words in the help; in a shared one's, {noun} and {input} stand
    // for the program's words for what it writes and reads.
    const char* help = nullptr;
};

// The options p takes: -d, -q, -n, -u and --dry-run for a program that
// writes files, -j, -f, -c and -o where p allows them, its own, and help
// and version always, in the order the help lists those p does not
// place itself.
std::vector<host_option> options_of(const drv::program& p) {
    std::vector<host_option> o;
    if (p.streams) {
        o.push_back({.name = "stdout",
                     .letter = 'c',
                     .means = stdo,
                     .help = "write the {noun} of the one {input} named to standard output"});
        o.push_back({.name = "output",
                     .letter = 'o',
                     .value = output_value,
                     .means = file,
                     .meta = "FILE",
                     .help = "write the {noun} of the one {input} named to FILE"});
    }
    const bool writes = !p.ext.empty();
    if (writes)
        o.push_back({.name = "output-dir",
                     .letter = 'd',
                     .value = "a folder name",
                     .means = dir,
                     .meta = "DIR",
                     .help = "write every {noun} into DIR"});
    if (!p.kept.empty())
        o.push_back(
            {.name = "force", .letter = 'f', .means = force, .help = "replace an existing output"});
    if (writes)
        o.push_back({.name = "no-clobber",
                     .letter = 'n',
                     .means = keep,
                     .help = "replace no {noun} that is there already"});
    if (p.parallel)
        o.push_back({.name = "jobs",
                     .letter = 'j',
                     .value = jobs_value,
                     .means = jobs,
                     .meta = "N",
                     .help = "convert at most N files at once (1 to 64)"});
    if (writes) {
        o.push_back({.name = "unique-names",
                     .letter = 'u',
                     .means = uniq,
                     .help = "give each {noun} a DOS name no other file has"});
        o.push_back({.name = "dry-run",
                     .means = dry,
                     .help = "check every file, say what would be written, write nothing"});
        o.push_back({.name = "quiet",
                     .letter = 'q',
                     .means = hush,
                     .help = "nothing on standard output, and no notes"});
    }
    for (int i = 0; p.flags && p.flags[i].name; ++i)
        o.push_back({.name = p.flags[i].name,
                     .letter = p.flags[i].letter,
                     .value = p.flags[i].value,
                     .means = own + i,
                     .help = p.flags[i].help});
    o.push_back({.name = "help", .letter = 'h', .means = help, .help = "print this help"});
    o.push_back({.name = "version", .means = version, .help = "print the version"});
    return o;
}

// An option's words, with the program's own put in for {noun} and {input}.
std::string words_of(const drv::program& p, std::string_view help) {
    std::string w(help);
    for (const auto& [mark, said] : {std::pair{std::string_view("{noun}"), p.noun},
                                     std::pair{std::string_view("{input}"), p.input}})
        for (std::size_t at; (at = w.find(mark)) != std::string::npos;)
            w.replace(at, mark.size(), said);
    return w;
}

// The help after the usage line: what p does, a line for each option in
// the order p lists them, and the exit statuses.
std::string help_of(const drv::program& p, const std::vector<host_option>& opts) {
    if (!p.help) return {};
    struct listed {
        const host_option* o;
        std::string_view words; // the program's own, or none
    };
    std::vector<listed> order;
    for (const drv::help_line* l = p.help->lines; l && !l->name.empty(); ++l)
        for (const host_option& o : opts)
            if (o.name == l->name) order.push_back({&o, l->help});
    for (const host_option& o : opts)
        if (std::none_of(order.begin(), order.end(), [&](const listed& e) { return e.o == &o; }))
            order.push_back({&o, {}});
    // A program whose one letter is -h lists its options by their long
    // names: a column for the letters would stand empty.
    bool letters = false;
    for (const host_option& o : opts) letters |= o.letter && o.means != help;
    std::vector<std::string> names, words;
    for (const listed& e : order) {
        std::string n = !letters      ? ""
                        : e.o->letter ? std::string{'-', e.o->letter, ',', ' '}
                                      : "    ";
        n += std::string("--") + e.o->name;
        if (e.o->meta) n += std::string("=") + e.o->meta;
        names.push_back(std::move(n));
        words.push_back(words_of(p, !e.words.empty() ? e.words : e.o->help ? e.o->help : ""));
    }
    std::vector<drv::help_line> lines;
    for (std::size_t i = 0; i < order.size(); ++i) lines.push_back({names[i], words[i]});
    std::string text(drv::lay_out(lines, nullptr), ' ');
    drv::lay_out(lines, text.data());
    return std::string(p.help->about) + text + std::string(p.help->exits);
}

// The option's name where a is "--name=..." for one that takes no argument.
const char* no_argument_given(const std::vector<host_option>& opts, std::string_view a) {
    if (!a.starts_with("--") || a.find('=') == std::string_view::npos) return nullptr;
    for (const auto& o : opts)
        if (!o.value && a.substr(2, a.find('=') - 2) == o.name) return o.name;
    return nullptr;
}

} // namespace

std::optional<int> start(const drv::program& p, int& argc, char**& argv, command_line& cl) {
    init_process(argc, argv);
#ifdef SIGXFSZ
    // A file-size limit must fail the write, which we report, not kill us
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A program that writes files leaves none half-written when stopped.
    if (!p.ext.empty()) remove_on_signal();
#ifdef _WIN32
    // What every Windows user types first.
    static char ask[] = "--help";
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "/?") argv[i] = ask;
#endif

    const std::vector<host_option> opts = options_of(p);
    std::vector<option> longs;
    // ':' first: a missing argument is told apart from an unknown option.
    std::string shorts = ":";
    for (const auto& o : opts) {
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, o.means});
        if (o.letter) shorts += std::string(1, o.letter) + (o.value ? ":" : "");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    // The letters answer as their long names do.
    auto meaning_of = [&](int c) {
        for (const auto& o : opts)
            if (o.letter == c) return o.means;
        return c;
    };

    opterr = 0;
    bool dir_given = false;
    for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
        if (c != ':' && c != '?') c = meaning_of(c);
        // A long option given an argument it does not take ("--quiet=yes"):
        // glibc's getopt_long answers '?', MinGW's ':'.
        if (c == ':' || c == '?')
            if (const char* o = no_argument_given(opts, argv[optind - 1]))
                return wrong(p, std::string("option --") + o + " takes no argument");
        switch (c) {
        case help:
            print(p.banner, p.usage);
            print(help_of(p, opts));
            return ok;
        case version:
            print(p.banner);
            return ok;
        case dir:
            cl.output_dir = optarg;
            dir_given = true;
            break;
        case hush:
            cl.quiet = true;
            break;
        case jobs:
            cl.jobs = optarg;
            break;
        case force:
            cl.force = true;
            break;
        case keep:
            cl.no_clobber = true;
            break;
        case uniq:
            cl.unique = true;
            break;
        case dry:
            cl.dry_run = true;
            break;
        case stdo:
            cl.to_stdout = true;
            break;
        case file:
            cl.output = optarg;
            break;
        case ':': {
            // optopt names the option, a letter or a long one's meaning.
            const char* what = "a folder name";
            for (const auto& o : opts)
                if (o.value && (optopt == o.means || (optopt != 0 && optopt == o.letter)))
                    what = o.value;
            return wrong(p, std::string("option ") + argv[optind - 1] + " needs " + what);
        }
        case '?': {
            const std::string_view a = argv[optind - 1];
            // optopt names a short option; a long one is the argument itself.
            if (optopt != 0 && !a.starts_with("--"))
                return wrong(p, std::string("unknown option -") + char(optopt));
            return wrong(p, std::string("unknown option ") + std::string(a.substr(0, a.find('='))));
        }
        default:
            cl.given |= drv::given(1) << (c - own);
        }
    }
    for (int i = optind; i < argc; ++i) cl.files.emplace_back(argv[i]);
    if (cl.quiet) no_texts();
    // The arguments first: "-j song.mod" has taken the file for its number.
    if (auto st = check_jobs(p, cl)) return st;
    if (dir_given && cl.output_dir.empty()) return wrong(p, "option -d needs a folder name");
    if (cl.files.empty()) return wrong(p, std::string(p.no_files));
    if (!cl.output_dir.empty()) return check_folder(p, cl.output_dir);
    return std::nullopt;
}

int wrong(const drv::program& p, const std::string& why) {
    say(p, why);
    std::fwrite(p.usage.data(), 1, p.usage.size(), stderr);
    return bad_usage;
}

} // namespace host
