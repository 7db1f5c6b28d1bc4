/*
 * Compares a newly converted song with files already on disk, and makes the nameless file a dry
 * run writes to. find_song and other_song both open a candidate through read_back::open, which
 * gives null for anything but a regular file, and pass it to drv::compare with this thread's
 * scratch buffer. find_song chooses a place from the likeness; other_song builds a warning around
 * the title that compare reports.
 */
#include "foundsong.h"

#include "hostconsole.h"
#include "identity.h"
#include "posfile.h"
#include "rawio.h"
#include "samesong.h"
#include "songmarks.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

// Each half the size of a read: a module's header fits in one.
constexpr std::size_t half = 64 * 1024;

plat::bytes scratch() {
    // One buffer per thread, reused by each comparison, so what it holds lasts only until the next
    // one.
    static thread_local std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[2 * half]);
    return {b.get(), 2 * half};
}

} // namespace

read_back::read_back(int fd) : fd_(fd) {
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
#else
    struct stat st {};
    // If fstat fails, size_ stays 0 and the file reads as empty.
    if (::fstat(fd_, &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
#endif
}

std::unique_ptr<read_back> read_back::open(const std::string& path) {
#ifdef _WIN32
    const int fd = ::_wopen(fs_name(path).c_str(), _O_RDONLY | _O_BINARY);
    struct _stat64 st {};
    const bool regular = fd >= 0 && ::_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFREG);
#else
    // Not held up by a FIFO of the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (!regular) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    auto r = std::make_unique<read_back>(fd);
    // The constructor borrows its descriptor; setting own_ makes the destructor close this one.
    r->own_ = true;
    return r;
}

read_back::~read_back() {
    if (own_) ::close(fd_);
}

std::size_t read_back::read_at(std::uint64_t off, plat::bytes buf) {
    const long long r = pread_all(fd_, buf.data(), buf.size(), off);
    // A failed read looks like the end of the file: 0 bytes, no exception.
    return r < 0 ? 0 : static_cast<std::size_t>(r);
}

song_found find_song(const plat::song_marks* m, plat::source& now,
                     const std::vector<found_file>& there, bool may_update) {
    song_found f;
    for (std::size_t i = 0; i < there.size(); ++i) {
        const auto old = read_back::open(there[i].path);
        if (!old) continue;
        const drv::likeness l = drv::compare(m, *old, now, scratch());
        // Equal bytes win over an earlier update: with there[0] the same song and there[2] the
        // same bytes, f is {updated, 0} when i reaches 2, yet the answer is {up_to_date, 2}.
        if (l == drv::likeness::same_bytes) return {drv::placed::up_to_date, i};
        // A file the user marked read-only is kept, as any output is.
        if (l == drv::likeness::same_song && may_update && !there[i].written &&
            f.how == drv::placed::written && !look_at(there[i].path).read_only)
            f = {drv::placed::updated, i};
    }
    return f;
}

std::string other_song(const plat::song_marks* m, const std::string& target, plat::source& now) {
    const auto old = read_back::open(target);
    drv::song_title t;
    if (!m || !old || drv::compare(m, *old, now, scratch(), &t) != drv::likeness::other) return {};
    namespace x = plat::texts;
    return std::string(x::replaces) + shown(target) + std::string(x::held_other) +
           std::string(t.view()) + std::string(x::keeps_both);
}

int scratch_file() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) {
        errno = ec.value();
        return -1;
    }
#ifdef __linux__
    const int fd = ::open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    // These three errors mean the kernel or file system has no O_TMPFILE, so a named file is
    // tried; another error goes to the caller in errno.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
    // A named one, gone from the folder at once (on Windows, once closed).
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[40];
        std::snprintf(tag, sizeof tag, "kst-%llx-%d.tmp",
                      static_cast<unsigned long long>(
                          std::chrono::steady_clock::now().time_since_epoch().count()),
                      attempt);
        const std::filesystem::path name = dir / tag;
#ifdef _WIN32
        const int fd =
            ::_wopen(name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_TEMPORARY,
                     _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::unlink(name.c_str());
#endif
        // Only a name already taken is worth another attempt, which changes the tag.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace host
