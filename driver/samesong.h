// Whether an output already in the folder holds the song a conversion has
// just written: a call run again finds each song where an earlier call put
// it (-u), and a file of another song replaced is said. A song is told by
// its program's marks (program.h): its title, its samples' names and their
// bytes; a file without marks by all its bytes.
// Freestanding.
#pragma once

#include "program.h"

#include <cstdint>
#include <string_view>

namespace drv {

enum class likeness : std::uint8_t {
    not_song,   // the old file holds no song of the output's format
    other,      // another song
    same_song,  // the same song, written otherwise (an older version's way)
    same_bytes, // byte for byte the new output
};

// A song's title as its file holds it, without the spaces and NULs that pad it.
struct song_title {
    char c[32] = {};
    std::uint8_t n = 0;
    std::string_view view() const { return {c, n}; }
};

// What old holds of the song in now. scratch is read into, in two halves,
// each at least m->header bytes; t, when given, gets old's title where it
// holds a song. Reads old's header and size first, and the rest only where
// they are now's.
likeness compare(const plat::song_marks* m, plat::source& old, plat::source& now,
                 plat::bytes scratch, song_title* t = nullptr);

} // namespace drv
