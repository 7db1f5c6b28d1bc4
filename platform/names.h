// Output names in the DOS 8.3 manner: the file-name part up to its first '.'
// at position 1 or later, at most 8 characters, trailing spaces dropped, and
// the new extension. The directory part is kept, so the output always lands
// beside its input.
#pragma once

#include <string>
#include <string_view>

namespace plat {

enum class name_rules {
    posix, // '/' separates
    dos,   // '\\', '/' and a drive's ':' separate
};

#ifdef _WIN32
constexpr name_rules host_rules = name_rules::dos;
#else
constexpr name_rules host_rules = name_rules::posix;
#endif

// Where the file-name part of path starts: just past its last separator.
std::size_t file_name_start(std::string_view path, name_rules rules = host_rules);

// Throws plat::refused when the argument has no file-name part to build on.
// Messages of plat::refused never carry the file name: the caller adds it.
std::string output_name(std::string_view arg, std::string_view ext, name_rules rules = host_rules);

// What in the name part of an output name (between its folder and its
// extension) a DOS 8.3 name cannot hold, in the user's words ("a space and
// \"+\""), or an empty string when DOS takes it as it stands. Those are
// characters outside printable ASCII, the space, and " * + , / : ; < = > ?
// [ \ ] |.
std::string dos_unfit(std::string_view out_name, name_rules rules = host_rules);

// The warning for an output name that DOS cannot take, or "" for one it can.
std::string dos_name_warning(const std::string& target);

} // namespace plat
