// POSIX's spelling of rawio.h.
#include "rawio.h"

#include <cerrno>
#include <unistd.h>

namespace host {

long long pread_all(int fd, void* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r =
            ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            // A signal that cuts in before a byte is moved is no failure: the same range is asked
            // for again, as done has not changed.
            if (errno == EINTR) continue;
            return -1;
        }
        // With n = 100 and 60 bytes left in the file, one pass adds 60, the next reads 0, and 60
        // is returned.
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

bool pwrite_all(int fd, const void* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                             static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) {
            // A call that wrote nothing sets no errno, so a reason is given here; trying again
            // instead could loop without end.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

int true_reason(int err, const std::filesystem::path&) {
    return err;
}

} // namespace host
