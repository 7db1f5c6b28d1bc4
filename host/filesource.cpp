#include "buffers.h"
#include "errors.h"
#include "posfile.h"
#include "rawio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

std::filesystem::path fs_name(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

file_source::file_source(std::string path) : path_(std::move(path)) {
#ifdef _WIN32
    const std::filesystem::path name = fs_name(path_);
    fd_ = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) fail(true_reason(errno, name), path_);
#else
    // O_NONBLOCK so that opening a FIFO without a writer does not hang; it
    // is refused below before any read. The flag stays: reads of a regular
    // file ignore it, and clearing it took two more system calls.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail(errno, path_);
#endif
#ifdef _WIN32
    // The plain struct stat of the Windows C runtime has a 32-bit size.
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) {
#else
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
#endif
        int err = errno;
        ::close(fd_);
        fail(err, path_);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fail(EISDIR, path_);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw refused("not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
#ifdef _WIN32
    id_ = id_of(fd_); // the runtime's st_ino is always 0
#else
    id_ = id_of(st);
#endif
}

file_source::~file_source() {
    if (fd_ >= 0) ::close(fd_);
    give_back(std::move(window_), io_chunk);
}

void file_source::expect(std::uint64_t off, std::uint64_t n) {
    expect_off_ = off;
    expect_end_ = off + n;
    const std::uint64_t want =
        std::min<std::uint64_t>({n, io_chunk, size_ > off ? size_ - off : 0});
    if (want != 0 && !(off >= win_off_ && off + want <= win_off_ + win_len_)) load(off);
}

// Fills the window from at on, never asking past the size: a read that
// comes back short costs one more call to learn that the file ends there.
bool file_source::load(std::uint64_t at) {
    std::uint64_t n = std::min<std::uint64_t>(io_chunk, size_ - at);
    if (at >= expect_off_ && at < expect_end_) n = std::min(n, expect_end_ - at);
    // Taken at the first read, on the thread that reads: one that opens
    // files for others to read (kstconv's batch) keeps no buffer of its own.
    if (!window_) window_ = take_buffer(io_chunk);
    long long r = pread_all(fd_, window_.get(), n, at);
    if (r < 0) throw read_failed(errno, std::generic_category(), path_);
    win_off_ = at;
    win_len_ = static_cast<std::size_t>(r);
    return win_len_ != 0;
}

std::size_t file_source::read_at(std::uint64_t off, plat::bytes buf) {
    std::size_t done = 0;
    while (done < buf.size()) {
        std::uint64_t at = off + done;
        if (at >= size_) break;
        if (at >= win_off_ && at < win_off_ + win_len_) {
            std::size_t n = std::min<std::uint64_t>(buf.size() - done, win_off_ + win_len_ - at);
            std::memcpy(buf.data() + done, window_.get() + (at - win_off_), n);
            done += n;
            continue;
        }
        std::size_t want = std::min<std::uint64_t>(buf.size() - done, size_ - at);
        if (want >= io_chunk) {
            // Large reads bypass the window: copying them through it gains nothing.
            long long r = pread_all(fd_, buf.data() + done, want, at);
            if (r < 0) throw read_failed(errno, std::generic_category(), path_);
            done += static_cast<std::size_t>(r);
            break;
        }
        if (!load(at)) break;
    }
    return done;
}

plat::cbytes file_source::view(std::uint64_t off, std::size_t n) {
    if (off > size_ || n > size_ - off || n > io_chunk) return {};
    auto inside = [&] { return off >= win_off_ && off + n <= win_off_ + win_len_; };
    if (!inside() && !(load(off) && inside())) return {};
    return plat::cbytes(window_.get() + (off - win_off_), n);
}

} // namespace host
