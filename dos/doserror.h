// The DOS error codes the programs meet, and the host's words for each, so
// that both builds say the same. Freestanding.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

using u16 = std::uint16_t;

// DOS error codes met here; disk_full stands for a write that wrote less.
enum error : u16 {
    no_error = 0,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open = 4,
    access_denied = 5,
    no_more_files = 0x12,
    write_protected = 0x13,
    disk_full = 0x27,
    file_exists = 0x50,
    failed_on_int24 = 0x53,
    // Ours, for what DOS reports in other words or not at all.
    is_directory = 0xFF00,     // a folder holds the name
    interrupted = 0xFF01,      // Ctrl-Break or Ctrl-C
    read_only = 0xFF02,        // the output has the read-only attribute
    read_only_disk = 0xFF03,   // a CD, a write-protected floppy
    folder_full = 0xFF04,      // no room for one more entry in the folder
    not_a_folder = 0xFF05,     // a file where a folder was named
    folder_read_only = 0xFF06, // the output folder given is on a CD or a write-protected floppy
};

// The host's wording of the same failure, so that both builds say the same;
// one copy, called from each place that says one.
[[gnu::noinline]] inline std::string_view reason(u16 err) {
    switch (err) {
    case file_not_found:
    case path_not_found:
        return "No such file or directory";
    case too_many_open:
        return "Too many open files";
    case access_denied:
        return "Permission denied";
    case disk_full:
        return "No space left on device";
    case file_exists:
        return "File exists";
    case is_directory:
        return "Is a directory";
    case interrupted:
        return "interrupted";
    case read_only_disk:
        return "the disk is read-only; give an output folder";
    case folder_full:
        return "the folder is full (a floppy's root holds 224 entries)";
    case not_a_folder:
        return "Not a directory";
    case folder_read_only:
        return "the disk is read-only; give a folder on a disk that can be written";
    default:
        return "Input/output error";
    }
}

} // namespace dos
