// Where an output tells which song it holds, for the checks against the
// outputs already in its folder (-u finds the one a song was written to
// before; a file of another song replaced is said): its title and its
// samples' names, in its first header bytes, and its sample bytes, the
// last samples() bytes of the file as its header counts them. Each format
// gives its own (kstfmt.h, modfmt.h).
// Freestanding.
#pragma once

#include <cstdint>

namespace plat {

struct song_marks {
    std::uint32_t header; // the bytes read for the others
    std::uint32_t title_at, title_size;
    std::uint32_t names_at, name_size, name_stride, names;
    // no_song for a header of none of the output's format.
    std::uint64_t (*samples)(const std::uint8_t* header, std::uint64_t size);
};
inline constexpr std::uint64_t no_song = ~std::uint64_t(0);

} // namespace plat
