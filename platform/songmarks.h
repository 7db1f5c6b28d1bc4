// Where an output tells which song it holds, for the checks against the
// outputs already in its folder (-u finds the one a song was written to
// before; a file of another song replaced is said): its title and its
// samples' names, in its first header bytes, and its sample bytes, the
// last samples() bytes of the file as its header counts them. Each format
// gives its own (kstfmt.h, modfmt.h).
// Freestanding.
#pragma once

#include <cstdint>
#include <string_view>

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

// What is said of the outputs whose songs are told apart, and of no
// other: a .GUS file that differs is another sample, never updated.
namespace plat::texts {

// "coll/magic.mod: updated out/MAGIC~1.KST", and in a dry run "would
// update"; the summary's count.
inline constexpr std::string_view updated = ": updated ";
inline constexpr std::string_view would_update = ": would update ";
inline constexpr std::string_view updated_count = " updated";
inline constexpr std::string_view would_be_updated = " would be updated";
// "replaces out/uqm-cont.KST, which held another song ("SYREEN2.MOD"); -u
// keeps both": an output put over a file of another song.
inline constexpr std::string_view replaces = "replaces ";
inline constexpr std::string_view held_other = ", which held another song (\"";
#ifdef KST_FOR_DOS
inline constexpr std::string_view keeps_both = "\"); /U"
                                               " keeps both";
#else
inline constexpr std::string_view keeps_both = "\"); -u"
                                               " keeps both";
#endif

} // namespace plat::texts
