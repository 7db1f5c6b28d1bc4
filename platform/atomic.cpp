#include "atomic.h"

#include "errors.h"
#include "identity.h"
#include "names.h"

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

namespace plat {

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
    throw refused(target + " is read-only; it is left as it is");
}

int create_exclusive(const std::string& path) {
#ifdef _WIN32
    return ::_wopen(fs_name(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

} // namespace

atomic_output::atomic_output(std::string target, std::size_t buffer,
                             const std::optional<target_state>& known)
    : target_(std::move(target)) {
    const target_state older = known ? *known : look_at(target_);
    if (older.read_only) refuse_read_only(target_);
    older_ = older.there;
    // Split on the name's own bytes: std::filesystem would read them in
    // the ANSI code page on Windows.
    const std::size_t cut = file_name_start(target_);
    const std::string dir = target_.substr(0, cut);
    const std::string stem = target_.substr(cut);
    std::random_device rd;
    std::mt19937_64 rng(
        (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(rng()));
        temp_ = dir + "." + stem + "." + tag + ".tmp";
        int fd = create_exclusive(temp_);
        if (fd >= 0) {
            sink_.emplace(fd, target_, buffer);
            if (older_) sink_->replaces();
#ifdef __linux__
            // Replacing an older file where the rename writes this one out.
            if (older_ && writes_out_on_rename(fd)) sink_->send_early();
#endif
            return;
        }
        if (errno != EEXIST) {
            int err = errno;
            temp_.clear();
            throw std::system_error(err, std::generic_category(), target_);
        }
    }
    temp_.clear();
    throw std::system_error(EEXIST, std::generic_category(), target_);
}

atomic_output::~atomic_output() {
    if (done_ || temp_.empty()) return;
    sink_.reset();
    std::error_code ec;
    std::filesystem::remove(fs_name(temp_), ec);
}

void atomic_output::commit() {
    sink_->close();
    // Marked read-only while this one was written: kept all the same.
    if (look_at(target_).read_only) refuse_read_only(target_);
    std::error_code ec;
    std::filesystem::rename(fs_name(temp_), fs_name(target_), ec);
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

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(fs_name(a), fs_name(b), ec) && !ec;
}

} // namespace plat
