// The command line the DOS programs share: a file name or a pattern and an
// optional output folder, the banner and usage for no argument or --help,
// the banner for --version, and "<program>: <file>: <reason>" on stderr
// with status 1. Each file's conversion is the program's own step, which
// this runs over DOS files and words the end of.
#pragma once

#include "dos.h"
#include "dosfile.h"
#include "output.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace dos {

struct program {
    std::string_view name;
    std::string_view banner;
    std::string_view usage;
    const char* ext;       // of the output, ".KST"
    std::string_view noun; // what the output is, "module"
    // When not null, a file already of the output's name is the user's own
    // and is kept, and these words after its name say so.
    const char* kept = nullptr;
};

// A program's input and output, over static buffers of N bytes each: the
// buffers stand apart from the objects, whose vtables place them whole in
// the program file, so that they take no room there.
template <std::size_t N> struct files {
    static inline std::array<std::uint8_t, N> window{};
    static inline std::array<std::uint8_t, N> outbuf{};
    static inline constinit file_source in{window};
    static inline constinit atomic_output out{outbuf};
};

// Standard output. A text without a line end leaves the line open; whatever
// follows it on the screen, a diagnostic or the next file's text, starts on
// a line of its own.
void text(std::string_view s);

// The status to end with, or -1 when argv[1] names the file (or pattern)
// to convert and argv[2], if given, the folder for the outputs.
int start(const program& p, int argc, char** argv);

// One line on stderr: "<program>: <file>: " and the parts.
void say(const program& p, std::string_view file, std::initializer_list<std::string_view> parts);

// say, then status 1.
int fail(const program& p, std::string_view file, std::string_view reason);

// The program's step: converts what in holds into out.
using convert_fn = plat::outcome (*)(plat::source& in, plat::output& out, plat::voice& v);

// Runs convert for the file argv[1] names, or for each file its pattern
// (* and ? in its last part) matches, with the outputs in the folder argv[2]
// names if there is one, through in and out; 0 when each file was
// converted, else 1; 2 for an output folder that is none.
int each_file(const program& p, int argc, char** argv, file_source& in, atomic_output& out,
              convert_fn convert);
template <std::size_t N>
int each_file(const program& p, int argc, char** argv, convert_fn convert) {
    return each_file(p, argc, argv, files<N>::in, files<N>::out, convert);
}

} // namespace dos
