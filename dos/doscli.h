// The command line both DOS programs share: a file name or a pattern and an
// optional output folder, the banner and usage for no argument or --help,
// the banner for --version, and "<program>: <file>: <reason>" on stderr
// with status 1.
#pragma once

#include "dos.h"
#include "dosfile.h"

#include <initializer_list>
#include <string_view>

namespace dos {

struct program {
    std::string_view name;
    std::string_view banner;
    std::string_view usage;
    const char* ext;       // of the output, ".KST"
    std::string_view noun; // what the output is, "module"
};

// Standard output. A text without a line end leaves the line open; whatever
// follows it on the screen, a diagnostic or the next file's text, starts on
// a line of its own.
void text(std::string_view s);
void open_text(std::string_view s);

// The status to end with, or -1 when argv[1] names the file (or pattern)
// to convert and argv[2], if given, the folder for the outputs.
int start(const program& p, int argc, char** argv);

// One line on stderr: "<program>: <file>: " and the parts.
void say(const program& p, std::string_view file, std::initializer_list<std::string_view> parts);

// say, then status 1.
int fail(const program& p, std::string_view file, std::string_view reason);

// Opens input as in; the status to end with when it cannot be converted
// (it cannot be opened, or target is input itself), else -1.
int open_input(const program& p, file_source& in, const char* input, const char* target);

// The output of input could not be begun (atomic_output::begin failed).
int fail_begin(const program& p, const char* input, const char* target, const atomic_output& out);

// The output could not be put in place (atomic_output::commit failed), or
// the conversion was interrupted.
int fail_commit(const program& p, const char* input, const char* target, const atomic_output& out);

// Converts input into target; the status.
using convert_fn = int (*)(const char* input, const char* target);

// Runs convert for the file argv[1] names, or for each file its pattern
// (* and ? in its last part) matches, with the outputs in the folder argv[2]
// names if there is one; 0 when each conversion returned 0, else 1; 2 for
// an output folder that is none.
int each_file(const program& p, int argc, char** argv, convert_fn convert);

} // namespace dos
