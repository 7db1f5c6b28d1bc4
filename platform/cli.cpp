/*
 * Carries a converter's run from its command line to its exit status. start settles the calls that
 * convert nothing and otherwise leaves argc and argv ready for each_file, which hands the names
 * one by one to a callable. guard runs one conversion and turns the exceptions it knows into a
 * line from say and a status; open_input supplies the not_found that it words specially. A written
 * object remembers target and input pairs, so it must outlive a single conversion to catch a clash
 * between two files.
 */
#include "cli.h"

#include "atomic.h"
#include "console.h"
#include "errors.h"
#include "names.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

namespace plat {

std::optional<int> start(const program& p, int& argc, char**& argv) {
    // Comes before argc and argv are read, since it may replace both.
    init_process(argc, argv);
#ifdef SIGXFSZ
    // A file-size limit must fail the write, which we report, not kill us
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s", p.banner);
        std::printf("%s", p.usage);
        return ok;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s", p.banner);
        return ok;
    }
    if (argc < 2) {
        std::printf("%s", p.banner);
        std::printf("%s", p.usage);
        return bad_usage;
    }
    return std::nullopt;
}

int each_file(int argc, char** argv, const std::function<int(const std::string&)>& convert) {
    int st = ok;
    // A failed file does not end the loop: the later ones still run, and whatever nonzero status
    // convert returns becomes failed.
    for (int i = 1; i < argc; ++i)
        if (convert(argv[i]) != ok) st = failed;
    return st;
}

file_source open_input(const std::string& name) {
    try {
        return file_source(name);
    } catch (const std::system_error& e) {
#ifdef _WIN32
        // Windows says "invalid argument" for a name no file can have.
        if (name.find_first_of("*?") != std::string::npos)
            throw not_found(std::make_error_code(std::errc::no_such_file_or_directory), name);
#endif
        // The error code is kept, so a directory, which file_source reports as EISDIR, ends here
        // too with its own reason.
        throw not_found(e.code(), name);
    }
}

void say(const program& p, const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", p.name, line.c_str());
}

void warn_dos_name(const program& p, const std::string& file, const std::string& target) {
    const std::string unfit = dos_unfit(target);
    if (!unfit.empty())
        say(p, file + ": warning: its output name " + target + " cannot be a DOS name (it holds " +
                   unfit + "); rename it before you carry it over");
}

int guard(const program& p, const std::string& file, const std::function<int()>& convert) {
    // Handlers are tried in order: not_found derives from system_error, so it must stay above that
    // handler or its text on stdout would be lost.
    try {
        return convert();
    } catch (const not_found& e) {
        std::printf("File not found !\n");
        std::fflush(stdout);
        say(p, e.what());
    } catch (const refused& e) {
        say(p, file + ": " + e.what());
    } catch (const full_while_replacing& e) {
        std::fflush(stdout);
        say(p, std::string(e.what()) + "; replacing it needs room for the old and the new " +
                   p.output + " at once");
    } catch (const std::system_error& e) {
        // What was printed comes before the reason, as it happened.
        std::fflush(stdout);
        say(p, e.what());
    } catch (const std::bad_alloc&) {
        say(p, file + ": out of memory");
    }
    return failed;
}

void written::check(const std::string& target, const std::string& input) const {
    if (same_file(input, target))
        throw refused("its output name " + target + " is the file itself");
    // Only pairs handed to add are seen here; check itself records nothing.
    for (const auto& [t, in] : done_) {
        if (t != target && !same_file(t, target)) continue;
        if (in == input || same_file(in, input)) continue;
        throw refused("its output name " + target + " was already written from " + in);
    }
}

void written::add(const std::string& target, const std::string& input) {
    done_.emplace_back(target, input);
}

open_line::open_line(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

// When an exception leaves a callable run by guard, an open_line inside it is destroyed before the
// handler runs, so the newline precedes the reason.
open_line::~open_line() {
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace plat
