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
// An argument whose last part is no name ("songs/", ".mod").
inline constexpr char no_name[] = "no file name to derive the output name from";
// "the file could not be read at offset 2091; it may have changed while it
// was read": a read came back short of the size seen when it was opened.
inline constexpr char read_short[] = "the file could not be read at offset ";
inline constexpr char may_have_changed[] = "; it may have changed while it was read";
// "SONG.KST is read-only; it is left as it is"
inline constexpr char read_only[] = " is read-only; it is left as it is";

} // namespace plat::texts
