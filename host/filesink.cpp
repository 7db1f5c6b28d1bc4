#include "buffers.h"
#include "posfile.h"
#include "rawio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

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

void file_sink::put(std::uint64_t off, plat::cbytes d) {
    if (!pwrite_all(fd_, d.data(), d.size(), off)) fail_write(errno);
    send(off, d.size());
}

void file_sink::write_at(std::uint64_t off, plat::cbytes d) {
    if (d.empty()) return;
    if (d.size() >= cap_) {
        // Whole buffers and more go straight out: gathering them gains nothing.
        flush();
        put(off, d);
        return;
    }
    std::memcpy(place(off, d.size()).data(), d.data(), d.size());
}

plat::bytes file_sink::place(std::uint64_t off, std::size_t n) {
    if (n == 0 || n > cap_) return {};
    if (buf_len_ == 0 || off != buf_off_ + buf_len_ || buf_len_ + n > cap_) {
        flush();
        buf_off_ = off;
    }
    plat::bytes room(buf_.get() + buf_len_, n);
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

std::uint64_t file_sink::copy_from(plat::source& src, std::uint64_t from, std::uint64_t to,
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
    put(buf_off_, plat::cbytes(buf_.get(), n));
}

void file_sink::close() {
    if (fd_ < 0) return;
    flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail_write(errno);
}

} // namespace host
