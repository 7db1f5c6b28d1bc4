// The few calls on a file descriptor that POSIX and Windows spell apart:
// whole positioned reads and writes, and the true reason of a failed open.
// rawio_posix.cpp and rawio_windows.cpp hold one each; nothing above them
// knows which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace host {

// Reads up to n bytes at off; fewer only where the file ends. -1 and errno
// when the system fails.
long long pread_all(int fd, void* buf, std::size_t n, std::uint64_t off);

// Writes all n bytes at off; false and errno when the system fails.
bool pwrite_all(int fd, const void* buf, std::size_t n, std::uint64_t off);

// The reason to tell for a failed open of name with err.
int true_reason(int err, const std::filesystem::path& name);

[[noreturn]] inline void fail(int err, const std::string& path) {
    throw std::system_error(err, std::generic_category(), path);
}

} // namespace host
