// Which file a name or an open file is, as the file system tells it: the
// same file under two spellings (a/x.mod and a/../a/x.mod, a hard link) is
// one identity. Looked up once per file and per folder, never again for
// each later file of a call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace host {

struct file_id {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const file_id&) const = default;
};

// The identity of an open file.
std::optional<file_id> id_of(int fd);

#ifndef _WIN32
// What stat told of a file (on Windows its st_ino is always 0).
file_id id_of(const struct stat& st);
#endif

// The identity of a folder ("" is the current one).
std::optional<file_id> folder_id(const std::string& folder);

// What stands at an output's name before it is written.
struct target_state {
    bool there = false;     // a regular file of that name
    bool read_only = false; // one its owner may not write (the read-only attribute on Windows)
    std::optional<file_id> id;
};

target_state look_at(const std::string& target);

} // namespace host
