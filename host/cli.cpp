#include "cli.h"

#include "atomic.h"
#include "console.h"
#include "errors.h"
#include "names.h"
#include "stream.h"
#include "texts.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <new>
#include <sys/stat.h>

namespace plat {

namespace {

bool quiet = false;
// Progress is shown as it happens only to a person: to a file or a pipe
// the texts go in large writes, not two system calls a file.
bool to_terminal = false;
// Where this thread's texts go while its file's messages are held back.
thread_local held* holding = nullptr;

// The output folder must be one before any file is converted.
std::optional<int> check_folder(const program& p, const std::string& dir) {
    std::error_code ec;
    const auto st = std::filesystem::status(fs_name(dir), ec);
    // In the POSIX words on every host: Windows words a missing name otherwise.
    if (st.type() == std::filesystem::file_type::not_found)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    else if (!ec && !std::filesystem::is_directory(st))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return std::nullopt;
    say(p, dir + ": " + ec.message());
    return bad_usage;
}

} // namespace

std::optional<int> start(const program& p, int& argc, char**& argv, command_line& cl) {
    init_process(argc, argv);
#ifdef SIGXFSZ
    // A file-size limit must fail the write, which we report, not kill us
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    to_terminal = stdout_is_terminal();

    enum : int { version = 256, own = 300 };
    std::vector<option> longs = {{"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, version}};
    if (p.writes) {
        longs.push_back({"output-dir", required_argument, nullptr, 'd'});
        longs.push_back({"quiet", no_argument, nullptr, 'q'});
    }
    // ':' first: a missing argument is told apart from an unknown option.
    std::string shorts = p.writes ? ":hd:q" : ":h";
    for (int i = 0; p.flags && p.flags[i].name; ++i) {
        const own_option& o = p.flags[i];
        longs.push_back({o.name, o.value ? required_argument : no_argument, nullptr, own + i});
        if (o.letter) shorts += std::string(1, o.letter) + (o.value ? ":" : "");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    // The letters answer as their long names do.
    auto own_of = [&](int c) {
        for (int i = 0; p.flags && p.flags[i].name; ++i)
            if (p.flags[i].letter == c) return own + i;
        return c;
    };

    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
        if (c != ':' && c != '?') c = own_of(c);
        switch (c) {
        case 'h':
            std::printf("%s%s", p.help ? p.usage : p.banner, p.help ? p.help : p.usage);
            return ok;
        case version:
            std::printf("%s", p.banner);
            return ok;
        case 'd':
            cl.output_dir = optarg;
            break;
        case 'q':
            cl.quiet = true;
            break;
        case ':': {
            // optopt names the option, a letter or an own long one.
            const char* what = "a folder name";
            for (int i = 0; p.flags && p.flags[i].name; ++i)
                if (optopt == own + i || (optopt != 0 && optopt == p.flags[i].letter))
                    what = p.flags[i].value;
            return wrong(p, std::string("option ") + argv[optind - 1] + " needs " + what);
        }
        case '?':
            // optopt names a short option; a long one is the argument itself.
            if (optopt != 0) return wrong(p, std::string("unknown option -") + char(optopt));
            return wrong(p, std::string("unknown option ") + argv[optind - 1]);
        default:
            cl.flags.emplace_back(p.flags[c - own].name);
            if (p.flags[c - own].value) cl.values[p.flags[c - own].name] = optarg;
        }
    }
    for (int i = optind; i < argc; ++i) cl.files.emplace_back(argv[i]);
    quiet = cl.quiet;
    if (cl.files.empty()) {
        if (p.no_files) return wrong(p, p.no_files);
        std::printf("%s%s", p.banner, p.usage);
        return bad_usage;
    }
    if (!cl.output_dir.empty()) return check_folder(p, cl.output_dir);
    return std::nullopt;
}

int each_file(const command_line& cl, const std::function<int(const std::string&)>& convert) {
    int st = ok;
    for (const auto& f : cl.files)
        if (convert(f) != ok) st = failed;
    return st;
}

std::string output_path(const command_line& cl, const std::string& arg, const char* ext) {
    std::string name = output_name(arg, ext);
    if (cl.output_dir.empty()) return name;
    std::string dir = cl.output_dir;
    if (file_name_start(dir) != dir.size()) dir += host_rules == name_rules::dos ? '\\' : '/';
    return dir + name.substr(file_name_start(name));
}

namespace {

[[noreturn]] void not_opened(const std::system_error& e, const std::string& name) {
#ifdef _WIN32
    // Windows says "invalid argument" for a name no file can have.
    if (name.find_first_of("*?") != std::string::npos)
        throw not_found(std::make_error_code(std::errc::no_such_file_or_directory), name);
#endif
    throw not_found(e.code(), name);
}

} // namespace

file_source open_input(const std::string& name) {
    try {
        return file_source(name);
    } catch (const std::system_error& e) {
        not_opened(e, name);
    }
}

void open_input(const std::string& name, std::optional<file_source>& f) {
    try {
        f.emplace(name);
    } catch (const std::system_error& e) {
        not_opened(e, name);
    }
}

bool command_line::has(const char* flag) const {
    for (const auto& f : flags)
        if (f == flag) return true;
    return false;
}

void no_texts() {
    quiet = true;
}

void out(const char* text) {
    if (quiet) return;
    if (holding)
        holding->add(false, text);
    else
        std::fputs(text, stdout);
}

int wrong(const program& p, const std::string& why) {
    say(p, why);
    std::fputs(p.usage, stderr);
    return bad_usage;
}

void say(const program& p, const std::string& line) {
    const std::string l = std::string(p.name) + ": " + line.c_str() + "\n";
    if (holding) return holding->add(true, l);
    // What was printed comes before the reason, as it happened.
    std::fflush(stdout);
    std::fputs(l.c_str(), stderr);
}

void held::add(bool to_stderr, std::string_view text) {
    text_ += text;
    if (!parts_.empty() && parts_.back().second == to_stderr)
        parts_.back().first = text_.size();
    else
        parts_.emplace_back(text_.size(), to_stderr);
}

void held::write() {
    std::size_t from = 0;
    for (const auto& [end, to_stderr] : parts_) {
        if (to_stderr) std::fflush(stdout);
        std::fwrite(text_.data() + from, 1, end - from, to_stderr ? stderr : stdout);
        from = end;
    }
    if (to_terminal) std::fflush(stdout);
    text_.clear();
    parts_.clear();
}

void hold(held* h) {
    holding = h;
}

void warn_dos_name(const program& p, const std::string& file, const std::string& target) {
    const std::string why = dos_name_warning(target);
    if (!why.empty()) say(p, file + ": " + why);
}

int guard(const program& p, const std::string& file, const std::function<int()>& convert) {
    try {
        return convert();
    } catch (const not_found& e) {
        out(texts::not_found);
        say(p, e.what());
    } catch (const refused& e) {
        say(p, file + ": " + e.what());
    } catch (const full_while_replacing& e) {
        say(p, std::string(e.what()) + "; replacing it needs room for the old and the new " +
                   p.output + " at once");
    } catch (const std::system_error& e) {
        say(p, e.what());
    } catch (const std::bad_alloc&) {
        say(p, file + ": out of memory");
    }
    return failed;
}

std::string written::key(const std::string& target) {
    const std::size_t cut = file_name_start(target);
    const std::string folder = target.substr(0, cut);
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
        const auto id = lookup_(folder);
        // A folder that cannot be looked up is known by its name alone.
        it = folders_
                 .emplace(folder, id ? std::to_string(id->volume) + ":" + std::to_string(id->index)
                                     : "?" + folder)
                 .first;
    }
    std::string k = it->second + "/";
    for (char c : std::string_view(target).substr(cut))
        k += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return k;
}

void written::check(const std::string& target, const target_state& at, const std::string& input,
                    const std::optional<file_id>& input_id) {
    if (at.id && input_id && *at.id == *input_id)
        throw refused(texts::output_name + target + texts::is_itself);
    const auto it = done_.find(key(target));
    if (it == done_.end()) return;
    const entry& e = it->second;
    if (e.input == input || (e.id && input_id && *e.id == *input_id)) return;
    throw refused(texts::output_name + target + texts::written_from + e.input);
}

void written::add(const std::string& target, const std::string& input,
                  const std::optional<file_id>& input_id) {
    done_.insert_or_assign(key(target), entry{input, input_id});
}

void written::begin(const std::string& target, std::size_t n, const std::optional<file_id>& older) {
    busy_.push_back(on_way{n, key(target), older});
}

void written::end(std::size_t n, bool ok, const std::string& input,
                  const std::optional<file_id>& input_id) {
    for (auto it = busy_.begin(); it != busy_.end(); ++it) {
        if (it->n != n) continue;
        if (ok) done_.insert_or_assign(std::move(it->key), entry{input, input_id});
        busy_.erase(it);
        return;
    }
}

std::optional<std::size_t> written::writing(const std::string& target) {
    if (busy_.empty()) return std::nullopt;
    const std::string k = key(target);
    for (auto it = busy_.rbegin(); it != busy_.rend(); ++it)
        if (it->key == k) return it->n;
    return std::nullopt;
}

std::optional<std::size_t> written::replacing(const std::optional<file_id>& id) const {
    if (!id) return std::nullopt;
    for (auto it = busy_.rbegin(); it != busy_.rend(); ++it)
        if (it->older == id) return it->n;
    return std::nullopt;
}

open_line::open_line(std::string_view text) {
    out(std::string(text).c_str());
    if (to_terminal && !holding) std::fflush(stdout);
}

open_line::~open_line() {
    out("\n");
    if (to_terminal && !holding) std::fflush(stdout);
}

void file_voice::warning(std::string_view words) {
    say(p_, file_ + ": warning: " + std::string(words));
}

void file_voice::note(std::string_view words) {
    say(p_, file_ + ": " + std::string(words));
}

void file_voice::text(std::string_view words) {
    if (!words.empty() && words.back() != '\n')
        open_.emplace(words);
    else
        out(std::string(words).c_str());
}

int write_output(const std::string& file, const file_source& in, const std::string& target,
                 written& done, file_output::rules r,
                 const std::function<outcome(output& out)>& step) {
    const target_state at = look_at(target);
    done.check(target, at, file, in.id());
    file_output out(target, at, std::move(r));
    const int st = finish(step(out), out.why());
    done.add(target, file, in.id());
    return st;
}

int finish(const outcome& r, const std::exception_ptr& why) {
    switch (r.how) {
    case ended::done:
        return ok;
    case ended::refused:
        throw refused(std::string(r.why));
    case ended::not_begun:
    case ended::not_committed:
        break;
    }
    if (why) std::rethrow_exception(why);
    throw std::system_error(std::make_error_code(std::errc::io_error));
}

} // namespace plat
