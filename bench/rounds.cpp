// Times commands side by side, in rounds: each round runs every command
// once, each after its own preparation, in an order that turns around from
// one round to the next. Run in blocks, one command after the other, the
// machine drifts between the blocks: the same cp measured before and after
// kstconv in one block run differed by a quarter here. In rounds, every
// command meets the same drift.
//
//   rounds CSV RUNS WARMUP PREPARE LABEL COMMAND [LABEL COMMAND]...
//
// PREPARE is a shell command run before every run, timed or not. A COMMAND
// is split on spaces and started without a shell; its output is dropped. A
// word with * or ? in it stands for the names it matches, sorted, as in the
// shell, found once before the first round: the names of a whole collection
// do not fit in the one argument that carries a COMMAND (128 KiB on Linux).
// CSV gets one line per command: command,mean,stddev,median,user,system,
// min,max, times in seconds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace {

struct command {
    std::string label;
    std::vector<std::string> args;
    std::vector<double> wall, user, sys;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts args with its output dropped and waits; false unless it ran and
// ended with status 0. The wall time is the time from start to its end.
bool run(const std::vector<std::string>& args, double& wall, rusage& ru) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (e != 0) return false;
    int status = 0;
    if (wait4(pid, &status, 0, &ru) != pid) return false;
    clock_gettime(CLOCK_MONOTONIC, &b);
    wall =
        static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

double stddev(const std::vector<double>& v) {
    if (v.size() < 2) return 0;
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 7 || (argc - 5) % 2 != 0 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: rounds CSV RUNS WARMUP PREPARE LABEL COMMAND...\n");
        return 2;
    }
    const char* csv = argv[1];
    const int runs = std::atoi(argv[2]);
    const int warmup = std::atoi(argv[3]);
    const std::vector<std::string> prepare = {"/bin/sh", "-c", argv[4]};
    std::vector<command> cmds;
    for (int i = 5; i + 1 < argc; i += 2) {
        command c;
        c.label = argv[i];
        std::istringstream words(argv[i + 1]);
        for (std::string w; words >> w;) {
            if (w.find_first_of("*?") == std::string::npos) {
                c.args.push_back(w);
                continue;
            }
            glob_t g{};
            if (glob(w.c_str(), 0, nullptr, &g) != 0) {
                std::fprintf(stderr, "rounds: %s matches nothing\n", w.c_str());
                return 1;
            }
            for (std::size_t k = 0; k < g.gl_pathc; ++k) c.args.push_back(g.gl_pathv[k]);
            globfree(&g);
        }
        cmds.push_back(std::move(c));
    }
    for (int r = -warmup; r < runs; ++r) {
        for (std::size_t k = 0; k < cmds.size(); ++k) {
            command& c = cmds[(r & 1) ? cmds.size() - 1 - k : k];
            double wall = 0;
            rusage ru{};
            if (!run(prepare, wall, ru)) {
                std::fprintf(stderr, "rounds: the preparation failed: %s\n", argv[4]);
                return 1;
            }
            if (!run(c.args, wall, ru)) {
                std::fprintf(stderr, "rounds: %s failed\n", c.label.c_str());
                return 1;
            }
            if (r < 0) continue;
            c.wall.push_back(wall);
            c.user.push_back(seconds(ru.ru_utime));
            c.sys.push_back(seconds(ru.ru_stime));
        }
    }
    FILE* f = std::fopen(csv, "w");
    if (!f) {
        std::perror(csv);
        return 1;
    }
    std::fprintf(f, "command,mean,stddev,median,user,system,min,max\n");
    for (const auto& c : cmds) {
        std::fprintf(f, "%s,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f,%.9f\n", c.label.c_str(), mean(c.wall),
                     stddev(c.wall), median(c.wall), mean(c.user), mean(c.sys),
                     *std::min_element(c.wall.begin(), c.wall.end()),
                     *std::max_element(c.wall.begin(), c.wall.end()));
        std::fprintf(stderr, "  %-32s median %8.3f ms  ± %.3f ms\n", c.label.c_str(),
                     median(c.wall) * 1e3, stddev(c.wall) * 1e3);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
