// The texts every program says alike, on the host and on DOS, typed once:
// the users of each build read the same words for the same thing.
// Freestanding.
#pragma once

namespace plat::texts {

// On standard output, the original programs' words, before the reason on
// standard error.
inline constexpr char not_found[] = "File not found !\n";
// "its output name SONG.KST is the file itself"
inline constexpr char output_name[] = "its output name ";
inline constexpr char is_itself[] = " is the file itself";
// "its output name SONG.KST was already written from SONG.MOD"
inline constexpr char written_from[] = " was already written from ";
// "SONG.KST is read-only; it is left as it is"
inline constexpr char read_only[] = " is read-only; it is left as it is";

} // namespace plat::texts
