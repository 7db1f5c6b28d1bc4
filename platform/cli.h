// The command line both converters share: fixed texts on standard output,
// one line per problem on standard error ("<prog>: <file>: <reason>"), and
// the exit statuses, mapped from what the conversion throws in one place.
#pragma once

#include "posfile.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace plat {

enum status { ok = 0, failed = 1, bad_usage = 2 };

struct program {
    const char* name;   // starts every line on stderr
    const char* banner; // one line, newline included
    const char* usage;  // each build its own: the DOS one keeps its original text
    // What it writes, in the user's words ("module"), for the reasons
    // that speak of the old and the new one.
    const char* output = "file";
};

// An input that could not be opened: "File not found !" on stdout, the
// system's reason on stderr.
struct not_found : std::system_error {
    using std::system_error::system_error;
};

// Sets the process up (init_process: argv may be replaced) and answers
// --help, -h and --version, each as the only argument, and a call without
// a file. Returns the status to end with, or nothing when argv[1] to
// argv[argc - 1] name the files to convert.
std::optional<int> start(const program& p, int& argc, char**& argv);

// Runs convert once for each file named, in turn; 0 when every one
// returned 0, else 1.
int each_file(int argc, char** argv, const std::function<int(const std::string&)>& convert);

// Opens the input read-only; throws not_found when it cannot be opened. On
// Windows a name holding '*' or '?' is a pattern that matched nothing (see
// init_process), and its reason is that there is no such file.
file_source open_input(const std::string& name);

// One line on stderr: "<name>: <line>".
void say(const program& p, const std::string& line);

// A warning on file when the name part of its output name holds characters
// that a DOS 8.3 name cannot: the file is written all the same, under that
// name, but must be renamed before it is carried over.
void warn_dos_name(const program& p, const std::string& file, const std::string& target);

// Runs the conversion of file and turns what it throws into one line on
// stderr and status 1. A full disk while replacing an older output says
// that both needed room at once: the user, seeing room for one, would not
// guess.
int guard(const program& p, const std::string& file, const std::function<int()>& convert);

// The outputs one call has written, by the input each came from: several
// inputs may cut down to the same 8-character name (beyond_the_horizon.mod
// and beyond_the_sky.mod both give beyond_t.KST), and the later one must
// not silently replace what the earlier one wrote.
class written {
  public:
    // Throws refused when target is input itself, or was written in this
    // call from another input; the same input again (by name or as the same
    // file) may.
    void check(const std::string& target, const std::string& input) const;
    void add(const std::string& target, const std::string& input);

  private:
    std::vector<std::pair<std::string, std::string>> done_; // target, input
};

// Ends the line that a "converting..." text without a newline left open,
// once the file's conversion has ended however it ended, so that what
// follows (a reason on stderr, the next file, the shell's prompt) starts a
// line of its own.
class open_line {
  public:
    explicit open_line(const char* text);
    ~open_line();
    open_line(const open_line&) = delete;
    open_line& operator=(const open_line&) = delete;
};

} // namespace plat
