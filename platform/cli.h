// The command line both converters share: fixed texts on standard output,
// one line per problem on standard error ("<prog>: <file>: <reason>"), and
// the exit statuses, mapped from what the conversion throws in one place.
#pragma once

#include "posfile.h"

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace plat {

enum status { ok = 0, failed = 1, bad_usage = 2 };

struct program {
    const char* name;   // starts every line on stderr
    const char* banner; // one line, newline included
    const char* usage;
};

// An input that could not be opened: "File not found !" on stdout, the
// system's reason on stderr.
struct not_found : std::system_error {
    using std::system_error::system_error;
};

// Sets the process up (init_process: argv may be replaced) and answers
// --help, -h, --version and a wrong number of arguments. Returns the status
// to end with, or nothing when argv[1] names the file to convert.
std::optional<int> start(const program& p, int& argc, char**& argv);

// Opens the input read-only; throws not_found when it cannot be opened.
file_source open_input(const std::string& name);

// One line on stderr: "<name>: <line>".
void say(const program& p, const std::string& line);

// Runs the conversion of file and turns what it throws into one line on
// stderr and status 1.
int guard(const program& p, const std::string& file, const std::function<int()>& convert);

} // namespace plat
