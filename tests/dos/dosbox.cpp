/*
 * Turns a list of queued DOS commands into one batch DOSBox plays from its autoexec section, then
 * reads the outcome back from files on the mounted folder. A run is known by its place in lines_:
 * that number names its result files in C\R and its entry in the results, and programs_ grows in
 * step with it. So everything is queued and every input folder filled before run(), which writes
 * the configuration, waits for DOSBox and collects. Wide lines and nearly full stacks are reported
 * as test failures during collection, besides what the calling test checks.
 */
#include "dosbox.h"

#include "run.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace dostest {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF pairs that tests compare. A file that cannot be opened reads as an
// empty string.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Says the deepest stack use of each program of the session, and fails each
// run that left less than a quarter of its stack.
void check_stacks(const std::vector<std::string>& programs, const std::vector<dos_result>& r) {
    std::map<std::string, std::pair<int, int>> deepest; // used, size
    for (std::size_t i = 0; i < r.size(); ++i) {
        // A size of 0 means the run told no stack use; it would otherwise be listed as 0 of 0
        // bytes.
        if (r[i].stack_size == 0) continue;
        auto& d = deepest[programs[i]];
        // With >= rather than >, a first run that used 0 bytes still records its stack size.
        if (r[i].stack_used >= d.first) d = {r[i].stack_used, r[i].stack_size};
        // With a stack of 4096 bytes, 3072 used leaves 1024 and passes; 3073 used fails.
        if (r[i].stack_size - r[i].stack_used < r[i].stack_size / 4)
            ADD_FAILURE() << programs[i] << " (run " << i << ") used " << r[i].stack_used
                          << " of its " << r[i].stack_size
                          << " bytes of stack: less than a quarter left";
    }
    for (const auto& [program, d] : deepest)
        std::cout << "stack: " << program << " used at most " << d.first << " of " << d.second
                  << " bytes\n";
}

} // namespace

fs::path dos_bin() {
    const char* v = std::getenv("KST_DOS_BIN");
    // An empty variable counts as unset. The last KST_DOS_BIN is a macro, the path fixed at build
    // time.
    return v && *v ? fs::path(v) : fs::path(KST_DOS_BIN);
}

bool required() {
    const char* v = std::getenv("KST_REQUIRE_DOS");
    // Unset, empty and "0" mean no; any other text, even "no", means yes.
    return v && *v && std::string(v) != "0";
}

std::string unavailable() {
    if (!testing_support::on_path("dosbox")) return "dosbox not installed (apt-get install dosbox)";
    if (dos_bin().empty() || !fs::exists(dos_bin() / "TESTRUN.EXE"))
        return "DOS programs not built (they need clang++ and g++-multilib; see make dos)";
    return {};
}

dos_session::dos_session(fs::path root) : root_(std::move(root)) {
    fs::create_directories(root_ / "C" / "BIN");
    fs::create_directories(root_ / "C" / "R");
    fs::create_directories(root_ / "home");
    // copy_file throws when the target exists, so a root that already holds these programs cannot
    // serve a second session.
    for (const auto& e : fs::directory_iterator(dos_bin()))
        if (e.path().extension() == ".EXE")
            fs::copy_file(e.path(), root_ / "C" / "BIN" / e.path().filename());
}

fs::path dos_session::add(const std::string& program, const std::vector<std::string>& args,
                          const std::string& flags) {
    // add() and add_at() share this numbering, so the T folders may skip numbers: an add_at()
    // between two add() calls leaves T0 and T2.
    const std::string n = std::to_string(lines_.size());
    fs::path dir = root_ / "C" / ("T" + n);
    fs::create_directory(dir);
    // No drive is named here: the line relies on C: being current, which run() sets at the start
    // and add_at() restores after each of its runs.
    std::string line = "CD \\T" + n + "\r\nC:\\BIN\\TESTRUN.EXE " +
                       (flags.empty() ? "" : flags + " ") + "C:\\R\\" + n + " C:\\BIN\\" + program;
    for (const auto& a : args) line += " " + a;
    // The limit covers the CD command and its CR LF too, 8 characters for run 0. Throwing before
    // the push leaves the number free for the next run.
    if (line.size() > 140) throw std::invalid_argument("DOS command line too long: " + line);
    lines_.push_back(line);
    programs_.push_back(program);
    return dir;
}

std::size_t dos_session::add_at(const std::string& dir, const std::string& program,
                                const std::vector<std::string>& args, const std::string& flags) {
    const std::string n = std::to_string(lines_.size());
    // dir must begin with a drive and colon: "A:\L1" becomes "A:" and then "CD \L1", since CD
    // alone does not change the drive.
    std::string line = dir.substr(0, 2) + "\r\nCD " + dir.substr(2) + "\r\nC:\\BIN\\TESTRUN.EXE " +
                       (flags.empty() ? "" : flags + " ") + "C:\\R\\" + n + " C:\\BIN\\" + program;
    for (const auto& a : args) line += " " + a;
    line += "\r\nC:";
    lines_.push_back(line);
    programs_.push_back(program);
    return lines_.size() - 1;
}

namespace {

// Fails a run that printed a line wider than 79 columns, which the 80x25
// screen would wrap (a line of 80 leaves an empty row); the JSON document
// and the pattern grid, read in a file or a wide window, aside. Then joins
// each message the console broke into lines, as the host says it.
void check_columns(const std::string& line, dos_result& r) {
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool wide =
        upper.find("JSON") != std::string::npos || upper.find("PATTERNS") != std::string::npos;
    auto check = [&](const std::string& text, const char* where) {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            // getline leaves the CR on, which would make a full line of 79 columns count as 80.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l.size() > 79)
                ADD_FAILURE() << line << ": a line of " << l.size() << " columns on " << where
                              << ": " << l;
        }
    };
    if (!wide) check(r.out, "standard output");
    check(r.err, "standard error");
    // Joining comes after the width check, since a joined message may well pass 79 columns. A
    // break is CR LF and two spaces, so "needs\r\n  more" becomes "needs more".
    std::string joined;
    for (std::size_t at = 0; at < r.err.size();) {
        if (r.err.compare(at, 4, "\r\n  ") == 0) {
            joined += ' ';
            at += 4;
        } else {
            joined += r.err[at++];
        }
    }
    r.err = std::move(joined);
}

} // namespace

std::vector<dos_result> dos_session::run() {
    // Fixed cycles, so that a slow run is the program's; no sound, no
    // window, no configuration of the user's.
    std::ofstream conf(root_ / "dosbox.conf", std::ios::binary);
    conf << "[sdl]\nfullscreen=false\n"
            "[dosbox]\nmemsize=4\n"
            "[cpu]\ncore=normal\ncputype=386\ncycles=fixed 500000\n"
            "[mixer]\nnosound=true\n"
            "[speaker]\npcspeaker=false\ntandy=off\n"
            "[autoexec]\n"
         << "MOUNT C \"" << (root_ / "C").string() << "\"\r\n";
    // Mounts come before the runs, which may start on those drives.
    for (const auto& m : mounts_) conf << m << "\r\n";
    conf << "C:\r\n";
    for (const auto& l : lines_) conf << l << "\r\n";
    conf << "EXIT\r\n";
    // Closing flushes the file, which DOSBox reads while this object still exists.
    conf.close();

    // The 60 seconds are for the whole session, not for each run.
    const std::string cmd =
        "cd '" + root_.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" +
        (root_ / "home").string() + "' timeout 60 dosbox -conf dosbox.conf -exit >dosbox.log 2>&1";
    // This is the raw wait status, so on Linux the 124 of an expired timeout shows as 31744. It is
    // only reported: runs that finished before a timeout still give their results.
    const int rc = std::system(cmd.c_str());

    std::vector<dos_result> results(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const fs::path stem = root_ / "C" / "R" / std::to_string(i);
        fs::path st = stem;
        st += ".ST";
        if (!fs::exists(st)) {
            results[i].err = "no status from DOSBox (exit " + std::to_string(rc) +
                             "): " + slurp(root_ / "dosbox.log");
            continue;
        }
        const std::string status = slurp(st);
        // A digit first means the program ran, as in "0\nstack 812 4096\n". Otherwise the text
        // becomes err and status stays -1.
        if (status.empty() || status[0] < '0' || status[0] > '9') { // "exec failed N"
            results[i].err = status;
            continue;
        }
        results[i].status = std::atoi(status.c_str());
        // "\nstack " is 7 characters, so reading starts at the first number. Without that line
        // both fields stay 0 and check_stacks() passes over the run.
        if (const auto at = status.find("\nstack "); at != std::string::npos) {
            std::istringstream in(status.substr(at + 7));
            in >> results[i].stack_used >> results[i].stack_size;
        }
        fs::path o = stem, e = stem;
        o += ".OUT";
        e += ".ERR";
        results[i].out = slurp(o);
        results[i].err = slurp(e);
        check_columns(lines_[i], results[i]);
    }
    check_stacks(programs_, results);
    return results;
}

} // namespace dostest

namespace dostest {

namespace {

// Every file under dir (relative, '/'-separated) with its bytes.
std::map<std::string, std::vector<std::uint8_t>> files_in(const std::filesystem::path& dir) {
    // Folders are entered too, with no bytes, so an empty folder on one side alone is noticed.
    std::map<std::string, std::vector<std::uint8_t>> m;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        m[std::filesystem::relative(e.path(), dir).generic_string()] =
            e.is_regular_file() ? testing_support::read_file(e.path())
                                : std::vector<std::uint8_t>{};
    return m;
}

} // namespace

void expect_same_files(const std::filesystem::path& dos_dir,
                       const std::filesystem::path& host_dir) {
    const auto left = files_in(dos_dir), host_left = files_in(host_dir);
    // A file only DOS left shows up in this count alone; the loop goes through the host's names.
    EXPECT_EQ(left.size(), host_left.size());
    for (const auto& [name, bytes] : host_left) {
        auto it = left.find(name);
        if (it == left.end()) {
            ADD_FAILURE() << name << " missing in DOS";
            continue;
        }
        // Comparing inside EXPECT_TRUE makes a failure print the two sizes instead of the files'
        // bytes.
        EXPECT_TRUE(it->second == bytes)
            << name << " differs (" << it->second.size() << " bytes, host " << bytes.size() << ")";
    }
}

} // namespace dostest
