// The host's command line: options parsed in one place for every program
// (getopt_long, as GNU tools do), checked before any file is touched.
#pragma once

#include "program.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

enum status { ok = 0, failed = 1, bad_usage = 2 };

// Files converted at once, at most (-j).
inline constexpr unsigned most_jobs = 64;

// What the command line asked for.
struct command_line {
    std::vector<std::string> files;
    std::string output_dir;            // -d: empty for beside each input
    bool quiet = false;                // -q: nothing on standard output
    drv::given given = 0;              // the program's own options
    std::optional<std::string> jobs;   // -j, as given
    bool force = false;                // -f: an existing output is replaced
    bool no_clobber = false;           // -n: an existing output is left as it is
    bool unique = false;               // -u: each output a DOS name no other file has
    bool dry_run = false;              // --dry-run: every check, and nothing written
    bool to_stdout = false;            // -c
    std::optional<std::string> output; // -o
};

// Sets the process up (init_process: argv may be replaced) and parses the
// options, which may stand anywhere among the files until "--". Answers
// --help and --version, and refuses an unknown option, a call without a
// file and an output folder that is none. Returns the status to end with,
// or nothing when cl holds the files to convert.
std::optional<int> start(const drv::program& p, int& argc, char**& argv, command_line& cl);

// What -j and -o take, in the user's words.
inline constexpr char jobs_value[] = "a number";
inline constexpr char output_value[] = "a file name";

// A -j that is no number of files: the status to end with. With the
// parallel run (parallel.cpp), whose limit it is.
std::optional<int> check_jobs(const drv::program& p, const command_line& cl);

// Arguments that do not go together: why, and the usage line, on stderr;
// the status to end with.
int wrong(const drv::program& p, const std::string& why);

} // namespace host
