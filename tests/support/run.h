// Runs a built program the way a user would: in a folder of its own, with
// relative file names, capturing stdout, stderr and the exit status.
// KST_RUNNER (e.g. "wine") is put in front of the program when set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    long max_rss_kib = 0; // the child's peak resident memory
};

struct run_options {
    std::optional<std::uint64_t> file_size_limit; // RLIMIT_FSIZE for the child
    // As root, run as nobody so that file permissions hold. Not through
    // KST_RUNNER: nobody cannot use root's wine prefix. A program nobody
    // cannot reach runs from a copy nobody can (see cannot_run_unprivileged).
    bool unprivileged = false;
    std::optional<std::filesystem::path> stdout_to; // instead of capturing it (e.g. /dev/full)
    // Standard error into out, in the order the two were written, as a
    // terminal shows them.
    bool merged = false;
    // A signal sent to the program once when() holds, looked at every
    // millisecond while it runs.
    struct signal_at {
        int sig;
        std::function<bool()> when;
    };
    std::optional<signal_at> signal;
};

// The program under test: the environment variable if set, else the default.
std::string program(const char* env_var, const char* fallback);

// True when the program runs through KST_RUNNER (then host-only tricks such
// as resource limits say nothing about the program itself).
bool through_runner();

// True when an executable of that name stands in a folder of PATH.
bool on_path(const std::string& name);

// Why prog cannot be run with run_options::unprivileged here, for a test to
// skip with; nothing when it can. A build inside a folder only root may
// enter (a checkout in a private home) is out of nobody's reach, so the
// program is copied to a temporary folder nobody can enter; only when that
// fails too is there a reason.
std::optional<std::string> cannot_run_unprivileged(const std::string& prog);

run_result run(const std::string& prog, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const run_options& opt = {});

// A fresh, empty folder, removed with everything in it at the end of scope.
class temp_dir {
  public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of every entry in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

// A fresh folder on another file system than temp_dir's (tmpfs under
// /dev/shm), removed at the end of scope; path() is empty where the host
// has none.
class other_fs_dir {
  public:
    other_fs_dir();
    ~other_fs_dir();
    other_fs_dir(const other_fs_dir&) = delete;
    other_fs_dir& operator=(const other_fs_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);

} // namespace testing_support
