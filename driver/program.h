// A program of the tools, as both systems run it: its name and texts, what
// it writes, its own options and its step. Each program is one file that
// defines this_program; host/ and dos/ run it.
// Freestanding.
#pragma once

#include "output.h"
#include "perworker.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drv {

// One of a program's own options.
struct option {
    const char* name;            // the long form: "raw" for --raw
    char letter = 0;             // the short form, 0 for none
    const char* value = nullptr; // its argument in the user's words ("a file name"), null for none
    bool on_dos = false;         // DOS takes it too, as its long form before the file
};

// The own options given, one bit each in the order of program::flags.
using given = std::uint32_t;

// Converts what in holds into out, saying what it finds through v.
using step_fn = plat::outcome (*)(plat::source& in, plat::output& out, plat::voice& v, given g);

class console;

// Shows what in holds on the console, for a program that writes no files;
// the file's status: 0, or 1 when it is malformed or could not be read.
using show_fn = int (*)(plat::source& in, console& con, std::string_view file, given g);

// Its texts are views of literals, whose lengths are known where they are
// used: each length counted at run time costs the DOS program a call.
struct program {
    std::string_view name;   // starts every line on standard error
    std::string_view banner; // one line, its line end included
    std::string_view usage;  // the host's usage line
    // DOS's usage line, and the help's lines after it, one per argument:
    // DOS takes options as "/NAME".
    std::string_view dos_usage = {};
    std::string_view dos_help = {};
    // The output's extension (".KST"); empty for a program that writes no
    // files, which then takes neither -d nor -q.
    std::string_view ext = {};
    // What the output is, in the user's words ("module"), for the reasons
    // that speak of the old and the new one.
    std::string_view noun = "file";
    // What it reads, in the same words ("module").
    std::string_view input = "file";
    // Printed after the usage line for --help, in place of the banner.
    std::string_view help = {};
    // Options of its own, ended by a null name.
    const option* flags = nullptr;
    // For a program that shows files: two of them that the host refuses
    // together, or none (on DOS the one adds nothing beside the other), and
    // the one under which what it shows of a file is one JSON document. The
    // host makes the documents of several files one array, null for a file
    // not shown.
    const char* apart[2] = {};
    const char* document = nullptr;
    // Said with the usage line on standard error when no file is named.
    std::string_view no_files = "no file named";
    // When not empty, a file already of the output's name may be the
    // user's own: it is kept, and these words after its name say so. The
    // host replaces it on --force.
    std::string_view kept = {};
    // The host may write the output to standard output (-c) or to a file
    // the user names (-o): the step writes front to back.
    bool streams = false;
    // Its inputs may bear an Amiga song's name, "mod.title": a unique name
    // (-u) is the title's.
    bool amiga_names = false;
    // The host converts a few files at once (-j).
    bool parallel = false;
    std::size_t host_buffer = 128 * 1024; // the output's write-behind buffer
    step_fn step = nullptr;
    show_fn show = nullptr; // in place of step, for a program that writes no files
};

// Whether the own option named name was given.
constexpr bool has(const program& p, given g, std::string_view name) {
    for (int i = 0; p.flags && p.flags[i].name; ++i)
        if (p.flags[i].name == name) return (g >> i) & 1;
    return false;
}

// The program this executable is: defined by its one file in programs/.
extern const program this_program;

} // namespace drv

// A text only the host says (its help, whose options are the host's): the
// DOS program keeps none of it, and says its own.
#ifdef KST_FOR_DOS
#define KST_HOST_TEXT(text) std::string_view()
#else
#define KST_HOST_TEXT(text) text
#endif
