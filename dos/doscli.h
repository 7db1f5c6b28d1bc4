// The DOS system under the driver: the command line as DOS users type it
// (a file name or a pattern, an optional output folder), the files over DOS
// handles and fixed buffers, the console, and the outputs one call wrote.
#pragma once

#include "dosfile.h"
#include "program.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace dos {

// A program's input and output, over static buffers of N bytes each: the
// buffers stand apart from the objects, whose vtables place them whole in
// the program file, so that they take no room there.
template <std::size_t N> struct buffers {
    static inline std::array<std::uint8_t, N> window{};
    static inline std::array<std::uint8_t, N> outbuf{};
    static inline constinit file_source in{window};
    static inline constinit atomic_output out{outbuf};
};

// Where an output and a file already in its folder are read side by side
// (samesong.h): room for both headers.
template <std::size_t N> inline std::array<std::uint8_t, N> scratch{};

// Runs p for the file argv[1] names, or for each file its pattern (* and ?
// in its last part) matches, with the outputs in the folder argv[2] names
// if there is one; the status to end with: 0 when each file was converted,
// 1 when any was not, 2 for a call that names no file or a folder that is
// none.
int run(const drv::program& p, int argc, char** argv, file_source& in, atomic_output& out,
        plat::bytes scratch);

// The same for a program that writes no files: each file shown in turn.
int show(const drv::program& p, int argc, char** argv, file_source& in);

} // namespace dos
