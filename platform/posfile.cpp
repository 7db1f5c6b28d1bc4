#include "posfile.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace plat {

namespace {

[[noreturn]] void fail(int err, const std::string& path) {
    throw std::system_error(err, std::generic_category(), path);
}

#ifdef _WIN32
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
#else
long long pread_all(int fd, void* buf, std::size_t n, std::uint64_t off) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r =
            ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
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
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}
#endif

} // namespace

void named_source::read_exact(std::uint64_t off, bytes buf) {
    if (read_at(off, buf) != buf.size())
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                name() + ": unexpected end of file at offset " +
                                    std::to_string(off));
}

std::size_t mem_source::read_at(std::uint64_t off, bytes buf) {
    if (off >= data_.size()) return 0;
    std::size_t n = std::min<std::uint64_t>(buf.size(), data_.size() - off);
    if (n != 0) std::memcpy(buf.data(), data_.data() + off, n); // an empty span may hold no address
    return n;
}

cbytes mem_source::view(std::uint64_t off, std::size_t n) {
    if (off > data_.size() || n > data_.size() - off) return {};
    return data_.subspan(off, n);
}

bytes mem_sink::place(std::uint64_t off, std::size_t n) {
    if (data.size() < off + n) data.resize(off + n);
    return bytes(data.data() + off, n);
}

void mem_sink::write_at(std::uint64_t off, cbytes d) {
    if (d.empty()) return;
    if (data.size() < off + d.size()) data.resize(off + d.size());
    std::memcpy(data.data() + off, d.data(), d.size());
}

namespace {

// The buffers of a file done, kept for the next file of the call: a call
// of thousands of files makes each size once, not once a file.
struct spare {
    std::unique_ptr<std::uint8_t[]> buf;
    std::size_t size = 0;
};
thread_local std::array<spare, 2> spares;

std::unique_ptr<std::uint8_t[]> take_buffer(std::size_t n) {
    for (auto& s : spares)
        if (s.buf && s.size == n) return std::move(s.buf);
    return std::make_unique_for_overwrite<std::uint8_t[]>(n);
}

void give_back(std::unique_ptr<std::uint8_t[]> b, std::size_t n) {
    if (!b) return;
    for (auto& s : spares)
        if (!s.buf) {
            s.buf = std::move(b);
            s.size = n;
            return;
        }
}

} // namespace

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
    if (r < 0) fail(errno, path_);
    win_off_ = at;
    win_len_ = static_cast<std::size_t>(r);
    return win_len_ != 0;
}

std::size_t file_source::read_at(std::uint64_t off, bytes buf) {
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
            if (r < 0) fail(errno, path_);
            done += static_cast<std::size_t>(r);
            break;
        }
        if (!load(at)) break;
    }
    return done;
}

cbytes file_source::view(std::uint64_t off, std::size_t n) {
    if (off > size_ || n > size_ - off || n > io_chunk) return {};
    auto inside = [&] { return off >= win_off_ && off + n <= win_off_ + win_len_; };
    if (!inside() && !(load(off) && inside())) return {};
    return cbytes(window_.get() + (off - win_off_), n);
}

file_sink::file_sink(int fd, std::string path, std::size_t buffer)
    : path_(std::move(path)), fd_(fd), buf_(take_buffer(buffer)), cap_(buffer) {}

file_sink::~file_sink() {
    if (fd_ >= 0) ::close(fd_);
    give_back(std::move(buf_), cap_);
}

void file_sink::fail_write(int err) const {
    if (err == ENOSPC && replaces_) throw full_while_replacing(err, std::generic_category(), path_);
    fail(err, path_);
}

void file_sink::put(std::uint64_t off, cbytes d) {
    if (!pwrite_all(fd_, d.data(), d.size(), off)) fail_write(errno);
    send(off, d.size());
}

void file_sink::write_at(std::uint64_t off, cbytes d) {
    if (d.empty()) return;
    if (d.size() >= cap_) {
        // Whole buffers and more go straight out: gathering them gains nothing.
        flush();
        put(off, d);
        return;
    }
    std::memcpy(place(off, d.size()).data(), d.data(), d.size());
}

bytes file_sink::place(std::uint64_t off, std::size_t n) {
    if (n == 0 || n > cap_) return {};
    if (buf_len_ == 0 || off != buf_off_ + buf_len_ || buf_len_ + n > cap_) {
        flush();
        buf_off_ = off;
    }
    bytes room(buf_.get() + buf_len_, n);
    buf_len_ += n;
    return room;
}

// The copy goes in steps, so that each can be sent on to the disk early.
constexpr std::size_t copy_step = 512 * 1024;

// What was written at [off, off + n) starts on its way to the disk now, where
// it was asked for; a hint, whose failure changes nothing.
void file_sink::send(std::uint64_t off, std::uint64_t n) {
#ifdef __linux__
    if (early_ && n != 0)
        ::sync_file_range(fd_, static_cast<off_t>(off), static_cast<off_t>(n),
                          SYNC_FILE_RANGE_WRITE);
#else
    (void)off;
    (void)n;
#endif
}

std::uint64_t file_sink::copy_from(source& src, std::uint64_t from, std::uint64_t to,
                                   std::uint64_t n) {
#ifdef __linux__
    auto* in = dynamic_cast<file_source*>(&src);
    if (!in || n == 0) return 0;
    flush(); // what came before lands first
    std::uint64_t done = 0;
    while (done < n) {
        loff_t in_off = static_cast<loff_t>(from + done);
        loff_t out_off = static_cast<loff_t>(to + done);
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, copy_step));
        const ssize_t r = ::copy_file_range(in->fd_, &in_off, fd_, &out_off, want, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Kernels or file systems that cannot: the caller copies.
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
            fail_write(errno);
        }
        if (r == 0) break;
        send(to + done, static_cast<std::uint64_t>(r));
        done += static_cast<std::uint64_t>(r);
        if (static_cast<std::size_t>(r) < want) break;
    }
    return done;
#else
    (void)src;
    (void)from;
    (void)to;
    (void)n;
    return 0;
#endif
}

void file_sink::flush() {
    if (buf_len_ == 0) return;
    std::size_t n = buf_len_;
    buf_len_ = 0;
    put(buf_off_, cbytes(buf_.get(), n));
}

void file_sink::close() {
    if (fd_ < 0) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail_write(errno);
}

} // namespace plat
