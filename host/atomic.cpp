#include "atomic.h"

#include "errors.h"
#include "identity.h"
#include "interrupt.h"
#include "names.h"
#include "texts.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace host {

namespace {

#ifdef __linux__
// ext4 (ext2 and ext3 share its number) and btrfs write a file out when it is
// renamed over another, their guard against empty files after a crash.
bool writes_out_on_rename(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    constexpr unsigned long ext4 = 0xEF53, btrfs = 0x9123683E;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == ext4 || type == btrfs;
}
#endif

[[noreturn]] void refuse_read_only(const std::string& target) {
    throw read_only_file(target + std::string(plat::texts::read_only));
}

// Seeded once a process: a call of thousands of files needs no new seed
// for each.
std::uint64_t random_tag() {
    static thread_local std::mt19937_64 rng = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                               static_cast<std::uint64_t>(
                                   std::chrono::steady_clock::now().time_since_epoch().count()));
    }();
    return rng();
}

// A name of its own beside target, for the file until it is complete:
// hidden, and not one a user would give.
std::string temp_name(const std::string& target) {
    // Split on the name's own bytes: std::filesystem would read them in
    // the ANSI code page on Windows.
    const std::size_t cut = file_name_start(target);
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random_tag()));
    return target.substr(0, cut) + "." + target.substr(cut) + "." + tag + ".tmp";
}

int create_exclusive(const std::string& path) {
#ifdef _WIN32
    return ::_wopen(fs_name(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

#ifdef __linux__
// An unnamed file gets its name through /proc; without /proc mounted, only
// named temporary files can be put in place.
bool can_link_unnamed() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}
#endif

// A dry run's begin: what atomic_output's would refuse, with nothing made.
void check_dry(const std::string& target, const target_state& at) {
    if (at.read_only) refuse_read_only(target);
#ifndef _WIN32
    const std::string dir = target.substr(0, file_name_start(target));
    if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) != 0)
        throw std::system_error(errno, std::generic_category(), target);
#endif
}

} // namespace

atomic_output::atomic_output(std::string target, std::size_t buffer,
                             const std::optional<target_state>& known)
    : target_(std::move(target)) {
    const target_state older = known ? *known : look_at(target_);
    if (older.read_only) refuse_read_only(target_);
    older_ = older.there;
#ifdef __linux__
    // A new name: the file is made without one, in the folder, and given
    // its name only once complete (link_new). No name of its own to add
    // and take away again: a call of thousands of files pays for half the
    // folder updates. Nothing is left behind if the program dies.
    if (!older_ && can_link_unnamed()) {
        const std::string dir = target_.substr(0, file_name_start(target_));
        const int fd =
            ::open(dir.empty() ? "." : dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd >= 0) {
            sink_.emplace(fd, target_, buffer);
            unnamed_ = true;
            return;
        }
        // A file system without unnamed files goes the named way.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw std::system_error(errno, std::generic_category(), target_);
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temp_name(target_);
        // Noted before it is made: a signal between the two would leave it.
        note_ = note_temp(temp_);
        int fd = create_exclusive(temp_);
        if (fd >= 0) {
            made_temp(note_);
            sink_.emplace(fd, target_, buffer);
            if (older_) sink_->replaces();
#ifdef __linux__
            // Replacing an older file where the rename writes this one out.
            if (older_ && writes_out_on_rename(fd)) sink_->send_early();
#endif
            return;
        }
        const int err = errno;
        // Not this program's file: a signal must not remove it.
        forget_temp(note_);
        note_ = -1;
        if (err != EEXIST) {
            temp_.clear();
            throw std::system_error(err, std::generic_category(), target_);
        }
    }
    temp_.clear();
    throw std::system_error(EEXIST, std::generic_category(), target_);
}

atomic_output::~atomic_output() {
#ifdef __linux__
    if (keep_ >= 0) ::close(keep_);
#endif
    if (!done_ && !temp_.empty()) {
        sink_.reset();
        std::error_code ec;
        std::filesystem::remove(fs_name(temp_), ec);
    }
    forget_temp(note_);
}

void atomic_output::ready() {
#ifdef __linux__
    if (unnamed_) {
        // The close reports what the writes left unreported; only a file
        // closed without error gets its name, so a copy of the descriptor
        // names it.
        sink_->flush();
        keep_ = ::dup(sink_->fd());
        if (keep_ < 0) throw std::system_error(errno, std::generic_category(), target_);
    }
#endif
    sink_->close();
    // Its buffer goes back to the thread that wrote it, which takes it for
    // its next file: the file may be put in place on another.
    sink_.reset();
}

#ifdef __linux__
void atomic_output::link_new() {
    // Linked by its descriptor where the kernel lets this process (Linux
    // 6.10 on, or with CAP_DAC_READ_SEARCH), else through /proc: the
    // outputs are put in place one after another, and the walk through
    // /proc is a fifth of each.
    static std::atomic<bool> by_descriptor{true};
    int err = 0;
    if (by_descriptor) {
        if (::linkat(keep_, "", AT_FDCWD, target_.c_str(), AT_EMPTY_PATH) == 0) return;
        err = errno;
        if (err == ENOENT || err == EPERM) {
            by_descriptor = false;
            err = 0;
        }
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", keep_);
    if (err == 0) {
        if (::linkat(AT_FDCWD, self, AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        err = errno;
    }
    if (err != EEXIST) throw std::system_error(err, std::generic_category(), target_);
    // The name was taken meanwhile: replace what stands there, as a
    // named temporary file would have.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temp_name(target_);
        note_ = note_temp(temp_);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            made_temp(note_);
            break;
        }
        const int e = errno;
        forget_temp(note_);
        note_ = -1;
        temp_.clear();
        if (e != EEXIST) throw std::system_error(e, std::generic_category(), target_);
    }
    if (temp_.empty()) throw std::system_error(EEXIST, std::generic_category(), target_);
    if (look_at(target_).read_only) refuse_read_only(target_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), target_);
}
#endif

void atomic_output::put() {
#ifdef __linux__
    if (unnamed_) {
        link_new();
        ::close(keep_);
        keep_ = -1;
        done_ = true;
        return;
    }
#endif
    // Marked read-only while this one was written: kept all the same. A
    // name that was free at the start is not looked at again.
    if (older_ && look_at(target_).read_only) refuse_read_only(target_);
    std::error_code ec;
#ifdef _WIN32
    std::filesystem::rename(fs_name(temp_), fs_name(target_), ec);
#else
    if (::rename(temp_.c_str(), target_.c_str()) != 0) ec.assign(errno, std::generic_category());
#endif
#ifdef _WIN32
    // Windows refuses to replace a file that another process holds open for
    // a moment (a second conversion renaming over the same name, a virus
    // scanner) with "access denied"; it is gone a few milliseconds later.
    // Waits at most about a second before the reason stands.
    for (DWORD pause = 1; ec == std::errc::permission_denied && pause <= 512; pause *= 2) {
        ::Sleep(pause);
        ec.clear();
        std::filesystem::rename(fs_name(temp_), fs_name(target_), ec);
    }
#endif
    if (ec == std::errc::no_space_on_device && older_) throw full_while_replacing(ec, target_);
    if (ec) throw std::system_error(ec, target_);
    done_ = true;
}

std::string atomic_output::readable() {
    sink_->flush();
#ifdef __linux__
    if (unnamed_) return "/proc/self/fd/" + std::to_string(sink_->fd());
#endif
    return temp_;
}

void atomic_output::retarget(std::string target) {
    target_ = std::move(target);
    older_ = true;
}

file_output::file_output(std::string target, const target_state& at, rules r)
    : target_(std::move(target)), at_(at), rules_(std::move(r)) {}

bool file_output::begin() {
    if (rules_.first) rules_.first();
    if (at_.there && !rules_.kept.empty()) {
        failure_ = {.what = drv::fault::kept, .kept = rules_.kept};
        return false;
    }
    try {
        if (rules_.dry) {
            check_dry(target_, at_);
            // Compared as the call would compare it, from a file of no name.
            if (!rules_.there.empty() || (at_.there && rules_.song && rules_.warn)) {
                const int fd = scratch_file();
                if (fd < 0) throw std::system_error(errno, std::generic_category(), target_);
                scratch_ = std::make_unique<file_sink>(fd, target_, rules_.buffer);
            }
            return true;
        }
        out_ = std::make_unique<atomic_output>(target_, rules_.buffer, at_);
        return true;
    } catch (...) {
        failure_ = caught(reason_);
        return false;
    }
}

plat::sink& file_output::out() {
    // A dry run's bytes go nowhere.
    static thread_local struct : plat::sink {
        void write_at(std::uint64_t, plat::cbytes) override {}
    } nowhere;
    if (rules_.dry) return scratch_ ? *scratch_ : static_cast<plat::sink&>(nowhere);
    return out_->out();
}

void file_output::look_around(plat::source& now) {
    if (!rules_.there.empty()) {
        const song_found f = find_song(rules_.song, now, rules_.there, rules_.may_update);
        placed_ = f.how;
        if (f.how != drv::placed::written) target_ = rules_.there[f.at].path;
    } else if (at_.there && rules_.song && rules_.warn) {
        const std::string w = other_song(rules_.song, target_, now);
        if (!w.empty()) rules_.warn(w);
    }
}

bool file_output::commit() {
    try {
        if (rules_.dry) {
            if (scratch_) {
                scratch_->flush();
                read_back now(scratch_->fd());
                look_around(now);
            }
            return true;
        }
        if (!rules_.there.empty() || (at_.there && rules_.song && rules_.warn))
            if (const auto now = read_back::open(out_->readable())) look_around(*now);
        if (placed_ == drv::placed::up_to_date) {
            out_.reset();
            return true;
        }
        if (placed_ == drv::placed::updated) out_->retarget(target_);
        if (!rules_.later) {
            out_->commit();
            return true;
        }
        out_->ready();
        rules_.later(std::move(out_));
        return true;
    } catch (...) {
        failure_ = caught(reason_);
        return false;
    }
}

} // namespace host
