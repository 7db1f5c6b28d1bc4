/*
 * Reads and writes files over DOS handles through one caller-supplied buffer per object. Reads are
 * served from a window that is refilled at the requested offset on a miss; writes collect in the
 * buffer while they are contiguous and go out on a jump, an overflow, a flush or a close. Both
 * sides keep the first error until open or attach clears it, so callers can check once at the end.
 */
#include "dosfile.h"

#include <cstring>
#include <string_view>

namespace dos {

namespace {

// DOS moves at most 64 KiB less one byte per call.
constexpr std::size_t max_call = 0x8000;

// The sum is taken in 64 bits so that it cannot wrap near 4 GiB. With start 100 and len 50, off
// 140 fits for n 10 but not for n 11.
bool within(std::uint64_t off, std::size_t n, u32 start, std::size_t len) {
    return off >= start && off + n <= std::uint64_t(start) + len;
}

} // namespace

bool file_source::open(const char* name) {
    err_ = 0;
    handle_or_error h = open_read(name);
    if (h.err) {
        // DOS refuses to open a folder as it refuses a locked file.
        err_ = is_folder(name) ? u16(is_directory) : h.err;
        return false;
    }
    handle_ = h.handle;
    position end = seek(handle_, 0, 2);
    if (end.err) {
        err_ = end.err;
        close();
        return false;
    }
    size_ = end.pos;
    // Bytes left from an earlier file must not answer reads of this one.
    win_len_ = 0;
    return true;
}

void file_source::close() {
    if (handle_ != 0xFFFF) dos::close(handle_);
    handle_ = 0xFFFF;
}

std::size_t file_source::read_direct(u32 off, plat::bytes buf) {
    if (break_pressed()) {
        if (!err_) err_ = dos::interrupted;
        return 0;
    }
    position p = seek(handle_, off);
    if (p.err) {
        if (!err_) err_ = p.err;
        return 0;
    }
    std::size_t done = 0;
    while (done < buf.size()) {
        const std::size_t want = buf.size() - done < max_call ? buf.size() - done : max_call;
        count c = read(handle_, buf.data() + done, static_cast<u16>(want));
        if (c.err && !err_) err_ = c.err;
        done += c.n;
        // A short count means end of file or an error; the bytes already read still count.
        if (c.n < want) break;
    }
    return done;
}

bool file_source::fill(u32 off) {
    win_off_ = off;
    win_len_ = read_direct(off, win_);
    return win_len_ > 0;
}

std::size_t file_source::read_at(std::uint64_t off, plat::bytes buf) {
    if (off >= size_ || buf.empty()) return 0;
    const u32 at = static_cast<u32>(off);
    if (!within(off, buf.size(), win_off_, win_len_)) {
        // A request at least as large as the window skips it and leaves its contents valid.
        if (buf.size() >= win_.size()) return read_direct(at, buf);
        fill(at);
    }
    const std::size_t from = at - win_off_;
    const std::size_t n = win_len_ - from < buf.size() ? win_len_ - from : buf.size();
    std::memcpy(buf.data(), win_.data() + from, n);
    return n;
}

// The span points into the window, so it holds only until the next refill.
plat::cbytes file_source::view(std::uint64_t off, std::size_t n) {
    if (n > win_.size() || off + n > size_) return {};
    if (!within(off, n, win_off_, win_len_)) fill(static_cast<u32>(off));
    if (!within(off, n, win_off_, win_len_)) return {};
    return {win_.data() + (off - win_off_), n};
}

void file_sink::attach(u16 handle) {
    handle_ = handle;
    err_ = 0;
    end_ = 0;
    buf_len_ = 0;
}

void file_sink::write_direct(u32 off, plat::cbytes data) {
    // After an error nothing more is written. Empty data must stop here too: a DOS write of zero
    // bytes cuts the file at the current position.
    if (err_ || data.empty()) return;
    if (break_pressed()) {
        err_ = dos::interrupted;
        return;
    }
    position p = seek(handle_, off);
    if (p.err) {
        err_ = p.err;
        return;
    }
    while (!data.empty()) {
        const std::size_t n = data.size() < max_call ? data.size() : max_call;
        count c = write(handle_, data.data(), static_cast<u16>(n));
        if (c.err || c.n < n) { // fewer bytes: the disk is full
            err_ = c.err ? c.err : u16(disk_full);
            return;
        }
        data = data.subspan(n);
        off += static_cast<u32>(n);
    }
    if (off > end_) end_ = off;
}

void file_sink::flush() {
    write_direct(buf_off_, plat::cbytes(buf_.data(), buf_len_));
    buf_len_ = 0;
}

// The bytes count as written at once, so the caller must fill them before the next call on the
// sink. With a 4096-byte buffer holding 4000 bytes from offset 0, place(4000, 200) flushes and
// starts again at offset 4000.
plat::bytes file_sink::place(std::uint64_t off, std::size_t n) {
    if (n > buf_.size()) return {};
    if (buf_len_ == 0 || off != buf_off_ + buf_len_ || buf_len_ + n > buf_.size()) {
        flush();
        buf_off_ = static_cast<u32>(off);
    }
    plat::bytes room(buf_.data() + buf_len_, n);
    buf_len_ += n;
    return room;
}

void file_sink::write_at(std::uint64_t off, plat::cbytes data) {
    if (data.size() > buf_.size()) {
        // Held bytes go first, so that the later write wins where they overlap.
        flush();
        write_direct(static_cast<u32>(off), data);
        return;
    }
    plat::bytes room = place(off, data.size());
    std::memcpy(room.data(), data.data(), data.size());
}

bool file_sink::close() {
    flush();
    if (handle_ != 0xFFFF && !err_) {
        const position p = seek(handle_, 0, 2);
        if (p.err || p.pos != end_) err_ = p.err ? p.err : u16(disk_full);
    }
    if (handle_ != 0xFFFF) {
        u16 e = dos::close(handle_); // writes DOS's own buffers out
        if (e && !err_) err_ = e;
    }
    handle_ = 0xFFFF;
    return err_ == 0;
}

bool join(path& to, std::string_view a, std::string_view b) {
    if (a.size() + b.size() + 1 > to.size()) return false;
    std::memcpy(to.data(), a.data(), a.size());
    std::memcpy(to.data() + a.size(), b.data(), b.size());
    to[a.size() + b.size()] = 0;
    return true;
}

} // namespace dos
