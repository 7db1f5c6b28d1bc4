// Runs DOS programs headless in DOSBox, many runs in one session (starting
// DOSBox takes most of the time). Each run starts in a folder of its own and
// gives back its stdout, stderr and errorlevel, which the DOS runner
// TESTRUN.EXE writes to files beside the folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dostest {

struct dos_result {
    int status = -1; // errorlevel; -1 when the run left no status
    std::string out;
    std::string err;
    // The deepest the program's stack went, and its size, as its exit told
    // them; 0 when it ended another way (the invalid-instruction trap).
    int stack_used = 0;
    int stack_size = 0;
};

// The host's text as the DOS programs write it: every line ends in CR LF.
inline std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Why the DOS programs cannot be run here (for GTEST_SKIP), or empty.
std::string unavailable();

// True when KST_REQUIRE_DOS is set (CI): then a missing DOSBox or DOS
// build fails the tests instead of skipping them.
bool required();

// Where the DOS programs were built: KST_DOS_BIN, or the build's own.
std::filesystem::path dos_bin();

// Checks (with GoogleTest) that the DOS run left exactly the files the
// host's run left, byte for byte.
void expect_same_files(const std::filesystem::path& dos_dir, const std::filesystem::path& host_dir);

class dos_session {
  public:
    // root is mounted as C:; it holds BIN (the programs), R (the results)
    // and one folder per run.
    explicit dos_session(std::filesystem::path root);

    // A line of the session's start, before the runs: another drive
    // mounted ("IMGMOUNT A ...", "MOUNT D ... -t cdrom").
    void mount(const std::string& line) { mounts_.push_back(line); }

    // Adds a run of program (a name in the DOS build, e.g. "PCMPREP.EXE")
    // with args, in a new empty folder C:\Tn, with TESTRUN's flags in front
    // ("/B1": Ctrl-Break one timer tick into the run); returns that folder,
    // to be filled before run().
    std::filesystem::path add(const std::string& program, const std::vector<std::string>& args,
                              const std::string& flags = "");

    // Adds a run in the folder dir of any drive ("A:\\"); returns its index
    // in run()'s results.
    std::size_t add_at(const std::string& dir, const std::string& program,
                       const std::vector<std::string>& args, const std::string& flags = "");

    // Runs every run added, in order, in one DOSBox session. Says each
    // program's deepest stack use, and fails a run (with GoogleTest) that
    // left less than a quarter of its stack unused: the interrupts of a
    // real machine's drivers run on it too.
    std::vector<dos_result> run();

  private:
    std::filesystem::path root_;
    std::vector<std::string> mounts_;
    std::vector<std::string> lines_;
    std::vector<std::string> programs_; // each run's
};

} // namespace dostest
