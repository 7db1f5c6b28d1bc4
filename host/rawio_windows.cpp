// The Windows C runtime's spelling of rawio.h.
#include "rawio.h"

#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace host {

// Windows says "access denied" for a directory; the user gets the true reason.
int true_reason(int err, const std::filesystem::path& name) {
    struct _stat64 st {};
    if (err == EACCES && ::_wstat64(name.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR))
        return EISDIR;
    return err;
}

// The Windows C runtime has no pread/pwrite; one seek per call is enough
// because the callers batch.
long long pread_all(int fd, void* buf, std::size_t n, std::uint64_t off) {
    if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
    std::size_t done = 0;
    while (done < n) {
        int r = _read(fd, static_cast<char*>(buf) + done, static_cast<unsigned>(n - done));
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(done);
}

bool pwrite_all(int fd, const void* buf, std::size_t n, std::uint64_t off) {
    if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return false;
    std::size_t done = 0;
    while (done < n) {
        int r = _write(fd, static_cast<const char*>(buf) + done, static_cast<unsigned>(n - done));
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace host
