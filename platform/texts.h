// The texts every program says alike, on the host and on DOS, typed once:
// the users of each build read the same words for the same thing.
// Freestanding.
#pragma once

#include <string_view>

namespace plat::texts {

// On standard output, the original programs' words, before the reason on
// standard error.
inline constexpr std::string_view not_found = "File not found !\n";
// A folder named as a file: no "File not found !", which it is not.
inline constexpr std::string_view is_folder = "is a folder";
// "its output name SONG.KST is the file itself"
inline constexpr std::string_view output_name = "its output name ";
inline constexpr std::string_view is_itself = " is the file itself";
// "its output name SONG.KST was already written from SONG.MOD"
inline constexpr std::string_view written_from = " was already written from ";
// After it: how to write both.
#ifdef KST_FOR_DOS
inline constexpr std::string_view unique_hint = " (/U"
                                                " gives it a name of its own)";
#else
inline constexpr std::string_view unique_hint = " (-u"
                                                " gives it a name of its own)";
#endif
// An argument whose last part is no name ("songs/", ".mod").
inline constexpr std::string_view no_name = "no file name to derive the output name from";
// "the file could not be read at offset 2091; it may have changed while it
// was read": a read came back short of the size seen when it was opened.
inline constexpr std::string_view read_short = "the file could not be read at offset ";
inline constexpr std::string_view may_have_changed = "; it may have changed while it was read";
// "SONG.MOD already exists; it is left as it is": an output that is not to
// be replaced.
inline constexpr std::string_view kept = " already exists; it is left as it is";
// "SONG.KST is read-only; it is left as it is"
inline constexpr std::string_view read_only = " is read-only; it is left as it is";
// "it is a gzip file; unpack it first", the packer named by packedfmt.h.
inline constexpr std::string_view it_is = "it is ";
inline constexpr std::string_view unpack_first = " file; unpack it first";
} // namespace plat::texts
