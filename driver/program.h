// A program of the tools, as both systems run it: its name and texts, what
// it writes, its own options and its step. Each program is one file that
// defines this_program; host/ and dos/ run it.
// Freestanding.
#pragma once

#include "console.h"
#include "output.h"
#include "perworker.h"
#include "songmarks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drv {

// One of a program's own options.
struct option {
    const char* name;            // the long form: "raw" for --raw
    const char* value = nullptr; // its argument in the user's words ("a file name"), null for none
    const char* help = nullptr;  // its words in the help; a '\n' goes on below them
    char letter = 0;             // the short form, 0 for none
    bool on_dos = false;         // DOS takes it too, as its long form before the file
};

// A line of a help: what the user types, and what it does.
struct help_line {
    std::string_view name = {};
    std::string_view help = {};
};

// What a program's help says beside its options' own words.
struct help_text {
    // The host's, after the usage line: what the program does, its
    // options' lines and the exit statuses. The lines stand in the order
    // listed here, by long name, with the program's own words for a
    // shared one where given; those left out follow in the host's order,
    // --help and --version last.
    std::string_view about = {};
    const help_line* lines = nullptr; // ended by an empty name
    std::string_view exits = {};
    // DOS's first line after its usage line, the file's; the folder's and
    // the options' follow (help.h).
    help_line dos_file = {};
};

// The own options given, one bit each in the order of program::flags.
using given = std::uint32_t;

// Converts what in holds into out, saying what it finds through v.
using step_fn = plat::outcome (*)(plat::source& in, plat::output& out, plat::voice& v, given g);

// Shows what in holds on the console, for a program that writes no files;
// the file's status: 0, or 1 when it is malformed or could not be read.
using show_fn = int (*)(plat::source& in, plat::console& con, std::string_view file, given g);

#ifndef KST_FOR_DOS
// How the host reads a file whole, as a member of an archive or from
// standard input, where no file holds it: what the program takes.
struct whole_input {
    // The largest file it takes: a member larger is refused before it is
    // unpacked whole.
    std::uint64_t largest;
    // Whether the bytes of a file of size bytes, b its first n, are of the
    // program's kind; a member of another is passed over.
    bool (*takes)(const std::uint8_t* b, std::size_t n, std::uint64_t size);
    // Its kind in the user's words, after "no": "MOD".
    std::string_view kind;
};
#endif

// Its texts are views of literals, whose lengths are known where they are
// used: each length counted at run time costs the DOS program a call.
struct program {
    std::string_view name;   // starts every line on standard error
    std::string_view banner; // one line, its line end included
    std::string_view usage;  // the host's usage line
    // DOS's usage line, and the help's lines after it, one per argument,
    // laid out at compile time (help.h): DOS takes options as "/NAME".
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
    // Its help beside the options' words; the host's alone, as DOS's is
    // laid out in dos_help.
    const help_text* help = nullptr;
    // Options of its own, ended by a null name.
    const option* flags = nullptr;
    // For a program that shows files: two of them that the host refuses
    // together, or none (on DOS the one adds nothing beside the other), and
    // the one under which what it shows of a file is one JSON document. The
    // host makes the documents of several files one array, a file not shown
    // its name and why.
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
    // Its output is carried over to DOS: the host warns of a name DOS
    // cannot hold. kst2mod's MOD is for listening where it was made.
    bool to_dos = true;
    // The host converts a few files at once (-j).
    bool parallel = false;
    std::size_t host_buffer = 128 * 1024; // the output's write-behind buffer
    step_fn step = nullptr;
    show_fn show = nullptr; // in place of step, for a program that writes no files
    // How its output tells its song; none where all its bytes do (a .GUS
    // file has no title).
    const plat::song_marks* song = nullptr;
#ifndef KST_FOR_DOS
    const whole_input* whole = nullptr;
#endif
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

// Words that differ by system, where the program itself does: the host's,
// or DOS's.
#ifdef KST_FOR_DOS
#define KST_HOST_OR_DOS(host, dos) dos
#else
#define KST_HOST_OR_DOS(host, dos) host
#endif
