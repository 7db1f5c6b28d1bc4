/*
 * Starts a program in a forked child and hands back its exit status, output and peak memory, with
 * helpers for the files and scratch folders tests need around it. run builds the argument list,
 * forks, lets the child redirect its streams and limit itself before exec, then waits in the
 * parent and reads the capture files back. For an unprivileged run as root, a cache shared by the
 * whole process supplies a path that user nobody can start. Setting KST_RUNNER turns that dropping
 * of rights off.
 */
#include "run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// A variable that is set but empty counts as unset, here and in through_runner.
std::string program(const char* env_var, const char* fallback) {
    const char* v = std::getenv(env_var);
    return v && *v ? v : fallback;
}

bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((std::filesystem::path(d) / name).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool through_runner() {
    const char* r = std::getenv("KST_RUNNER");
    return r && *r;
}

namespace {
// A file that cannot be opened reads as an empty string, whereas read_file throws.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

constexpr uid_t nobody_id = 65534;

// The order matters: once setuid has given up root, the process may no longer change its groups.
// Clearing the supplementary groups keeps root's group rights from lingering.
bool drop_to_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobody_id) == 0 && setuid(nobody_id) == 0;
}

// Whether nobody may start the program at path.
bool nobody_can_run(const std::filesystem::path& path) {
    // Dropping root cannot be undone, so the question is put in a child and answered by its exit
    // status. _exit skips static destructors, which in the child would delete the folder of copies
    // the parent still uses.
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) _exit(drop_to_nobody() && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    int st = 0;
    // A signal can interrupt the wait, so it is repeated until the child is collected.
    while (waitpid(pid, &st, 0) < 0) {
    }
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Copies of programs for nobody, in one folder for the whole test run.
class reachable_copies {
  public:
    ~reachable_copies() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // The program as nobody can start it, or empty with the reason in why.
    std::filesystem::path get(const std::string& prog, std::string& why) {
        namespace fs = std::filesystem;
        // Held through the check and the copying, so that two threads cannot both create the
        // folder or pick the same copy number.
        const std::lock_guard<std::mutex> hold(lock_);
        // Only successes are remembered; after a failure the next call tries again.
        if (auto it = copies_.find(prog); it != copies_.end()) return it->second;
        if (nobody_can_run(prog)) return copies_[prog] = prog;
        std::error_code ec;
        if (dir_.empty()) {
            std::random_device rd;
            fs::path d =
                fs::temp_directory_path(ec) /
                (std::string("kst-programs-") + std::to_string(rd()) + std::to_string(rd()));
            if (ec || !fs::create_directory(d, ec)) {
                why = "cannot make a folder for a copy of " + prog + " that nobody can reach";
                return {};
            }
            dir_ = d;
            fs::permissions(dir_,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            ec);
        }
        // The number keeps apart programs that share a file name but come from different folders.
        // A failed attempt does not advance it, so a retry may meet its own leftover, which is why
        // copying overwrites.
        const fs::path copy =
            dir_ / (std::to_string(copies_.size()) + "-" + fs::path(prog).filename().string());
        fs::copy_file(prog, copy, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::permissions(copy,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                fs::perms::others_read,
                            ec);
        // Permission bits on the copy are not enough, since a parent folder may still bar nobody,
        // so the copy is tried as well.
        if (ec || !nobody_can_run(copy)) {
            why = "user nobody can start neither " + prog + " nor its copy in " + dir_.string() +
                  " (is the temporary folder private?)";
            return {};
        }
        copies_[prog] = copy;
        return copy;
    }

  private:
    std::filesystem::path dir_;
    std::map<std::string, std::filesystem::path> copies_;
    std::mutex lock_;
};

// Built on first use and destroyed at normal exit, which is when the copies are removed.
reachable_copies& copies() {
    static reachable_copies c;
    return c;
}

// run asks this before the fork to choose the path and again in the child to drop root; both must
// agree, so the child asks while it is still root.
bool drops_privileges(const run_options& opt) {
    return opt.unprivileged && geteuid() == 0 && !through_runner();
}

} // namespace

// Also fills the cache, so a later run of the same prog reuses the path found here.
std::optional<std::string> cannot_run_unprivileged(const std::string& prog) {
    if (geteuid() != 0 || through_runner()) return std::nullopt;
    std::string why;
    if (copies().get(prog, why).empty()) return why;
    return std::nullopt;
}

run_result run(const std::string& prog, const std::vector<std::string>& args,
               const std::filesystem::path& cwd, const run_options& opt) {
    std::vector<std::string> argv;
    // The runner is split at white space with no regard for quotes, so "wine -x" becomes two
    // arguments before the program.
    if (through_runner()) {
        std::istringstream words(std::getenv("KST_RUNNER"));
        for (std::string w; words >> w;) argv.push_back(w);
    }
    std::string start = prog;
    if (drops_privileges(opt)) {
        std::string why;
        start = copies().get(prog, why).string();
        if (start.empty()) {
            run_result r;
            r.status = 127;
            r.err = why;
            return r;
        }
    }
    argv.push_back(start);
    argv.insert(argv.end(), args.begin(), args.end());

    // Captured through files beside the folder, not in it, so that the
    // test sees only what the program left there.
    // Numbered, so that runs in the same folder at the same time keep apart.
    static std::atomic<unsigned> serial{0};
    // For cwd /tmp/a, process 70 and serial 3, stdout goes to /tmp/a.70.3.stdout. A trailing slash
    // on cwd would put the file inside the folder instead.
    const std::string tag =
        std::string(".") + std::to_string(getpid()) + std::string(".") + std::to_string(serial++);
    std::filesystem::path out = opt.stdout_to.value_or(cwd.string() + tag + ".stdout"),
                          err = cwd.string() + tag + ".stderr";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before chdir, so relative paths still mean what they meant to the caller, and
        // before root is dropped, so nobody needs no rights to these files.
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        // When merged, both streams share one open file and its offset, so writes land in the
        // order made; err then comes back empty.
        dup2(opt.merged ? o : e, 2);
        if (opt.file_size_limit) {
            rlimit rl{*opt.file_size_limit, *opt.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        // Comes after the steps that may need root. Status 126 marks a failed setup, 127 a failed
        // exec.
        if (drops_privileges(opt) && !drop_to_nobody()) _exit(126);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // The folder has already changed, so a relative prog containing a slash is looked up from
        // cwd.
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    int st = 0;
    rusage ru{};
    bool ended = false;
    // Polls without blocking so that when() can be checked between looks. If the child ends first,
    // no signal is sent. The kill cannot hit a stranger, because the child has not been collected
    // yet and its pid stays taken.
    if (opt.signal) {
        for (bool sent = false; !ended;) {
            const pid_t w = wait4(pid, &st, WNOHANG, &ru);
            if (w == pid) {
                ended = true;
            } else if (!sent && opt.signal->when()) {
                ::kill(pid, opt.signal->sig);
                sent = true;
            } else {
                ::usleep(1000);
            }
        }
    }
    while (!ended && wait4(pid, &st, 0, &ru) < 0) {
    }
    run_result r;
    // A child ended by SIGTERM, signal 15, gives 143, as a shell would report it.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.max_rss_kib = ru.ru_maxrss;
    // A file named by stdout_to belongs to the caller: it is neither read nor removed, and out
    // stays empty.
    if (!opt.stdout_to) {
        r.out = slurp(out);
        std::filesystem::remove(out);
    }
    r.err = slurp(err);
    std::filesystem::remove(err);
    return r;
}

temp_dir::temp_dir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name is already taken, which draws a new one; other
    // errors throw and end the loop.
    for (;;) {
        path_ = base / (std::string("kst-test-") + std::to_string(rd()) + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Restore permissions a test took away, so that removal works.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

// Does not descend: a subfolder counts as one name. Sorting is needed because directory order is
// unspecified.
std::vector<std::string> temp_dir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

other_fs_dir::other_fs_dir() {
    char name[] = "/dev/shm/kst-test-XXXXXX";
    if (!::mkdtemp(name)) return;
    struct stat a {
    }, b{};
    // The temporary folder may itself lie on the same file system as /dev/shm, so device numbers
    // are compared with a real temp_dir; if they match, the new folder is removed and path_ stays
    // empty.
    temp_dir here;
    if (::stat(name, &a) == 0 && ::stat(here.path().c_str(), &b) == 0 && a.st_dev != b.st_dev)
        path_ = name;
    else
        std::filesystem::remove_all(name);
}

other_fs_dir::~other_fs_dir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(f), {}};
}

// Replaces the contents of a file that is already there.
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

} // namespace testing_support
