// Output names on the host, by the rule of outname.h, in std::string, with
// the host's separators; and what of a name a DOS 8.3 name cannot hold.
#pragma once

#include "outname.h"

#include <optional>
#include <string>
#include <string_view>

namespace host {

#ifdef _WIN32
constexpr plat::name_rules host_rules = plat::name_rules::dos;
#else
constexpr plat::name_rules host_rules = plat::name_rules::posix;
#endif

// Where the file-name part of path starts: just past its last separator.
std::size_t file_name_start(std::string_view path, plat::name_rules rules = host_rules);

// Where the output of the file named arg goes: beside it, or into folder
// when one is given, named by the rule of outname.h with ext; nothing when
// arg has no file-name part to build on.
std::optional<std::string> output_name(std::string_view arg, std::string_view ext,
                                       std::string_view folder = {},
                                       plat::name_rules rules = host_rules);

// name with its letters in upper case, as FAT compares names.
std::string folded(std::string_view name);

// -u: what the unique output name of the file named file (its name part
// alone) is built on: the plain rule's base, of the title where amiga and
// file is an Amiga song's "mod.title", with each character a DOS name
// cannot hold as '_'. Empty when the name gives none.
std::string unique_base(std::string_view file, bool amiga);

// What in the name part of an output name (between its folder and its
// extension) a DOS 8.3 name cannot hold, in the user's words ("a space and
// \"+\""), or an empty string when DOS takes it as it stands. Those are
// characters outside printable ASCII, the space, and " * + , / : ; < = > ?
// [ \ ] |, and the names of DOS's devices (CON, AUX, NUL, PRN, COM1 to COM9,
// LPT1 to LPT9, CLOCK$), whatever the extension.
std::string dos_unfit(std::string_view out_name, plat::name_rules rules = host_rules);

// The warning for an output name that DOS cannot take, or "" for one it
// can: the file is written all the same, under that name, but must be
// renamed before it is carried over.
std::string dos_name_warning(const std::string& target);

} // namespace host
