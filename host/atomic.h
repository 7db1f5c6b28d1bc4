// The output file is written under a temporary name in its own directory and
// renamed over the real name only once every byte is written and the file
// closed cleanly: a conversion that fails half-way never leaves a truncated
// module behind, and an older file of the same name survives it untouched.
#pragma once

#include "ending.h"
#include "foundsong.h"
#include "identity.h"
#include "output.h"
#include "posfile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class atomic_output {
  public:
    // Creates the temporary file beside target, mode 0666 less the umask;
    // buffer is the size of the sink's write-behind buffer. Throws
    // host::refused, before anything is made, when target is a file its
    // owner may not write (the read-only attribute on Windows): people mark
    // a file so to keep it, and the mark holds for root too, whom the
    // system would let write it.
    // known is what stands at target, where the caller has looked already.
    explicit atomic_output(std::string target, std::size_t buffer = io_chunk,
                           const std::optional<target_state>& known = std::nullopt);
    // Removes the temporary file unless commit() succeeded.
    ~atomic_output();
    atomic_output(const atomic_output&) = delete;
    atomic_output& operator=(const atomic_output&) = delete;

    file_sink& out() { return *sink_; }
    const std::string& target() const { return target_; }
    // Flushes, closes and renames over the target: ready, then put.
    void commit() {
        ready();
        put();
    }
    // All of commit but the rename: every byte written and the file closed;
    // throws std::system_error. Until put, the target is as it was.
    void ready();
    // Puts the file in place under the target's name; throws
    // std::system_error, full_while_replacing, or host::refused when the
    // target was made read-only meanwhile.
    void put();
    // What is written so far, flushed, by a name it can be read under
    // until commit.
    std::string readable();
    // Puts the file in place under target, a file that is there, in place
    // of the name it was made for.
    void retarget(std::string target);

  private:
    void link_new();
    std::string target_;
    std::string temp_; // empty while the file has no name (a new output, on Linux)
    bool unnamed_ = false;
    bool older_ = false; // an older file of the target's name was there at the start
    std::optional<file_sink> sink_;
    bool done_ = false;
    int note_ = -1; // the temporary file, for a signal to remove
#ifdef __linux__
    int keep_ = -1; // an unnamed file, closed: a copy of its descriptor to link it by
#endif
};

// An atomic_output in the shape every build's conversion steps call:
// begin and commit say whether they did, and why not is kept as the
// file's end, for the driver to say.
class file_output final : public plat::output {
  public:
    struct rules {
        std::size_t buffer;
        // When not empty, a file already of the target's name is the
        // user's own and is kept, and these words after its name say so.
        std::string kept;
        // Said as the output begins, once the conversion knows it writes.
        std::function<void()> first;
        // A dry run: every check of begin, and nothing made or written.
        bool dry = false;
        // When set, commit puts nothing in place: the output, written whole,
        // is handed to later, which puts it in place in its turn.
        std::function<void(std::unique_ptr<atomic_output>)> later;
        // How the output tells its song (program.h): a file of another
        // song it replaces is said through warn.
        const plat::song_marks* song = nullptr;
        std::function<void(const std::string&)> warn;
        // -u: the files of the output's tries before its name. Where one
        // holds its song, byte for byte, nothing is written; else where
        // one holds it written otherwise, may_update, it is put there.
        std::vector<found_file> there;
        bool may_update = false;
    };
    file_output(std::string target, const target_state& at, rules r);

    bool begin() override;
    plat::sink& out() override;
    bool commit() override;
    void abandon() override { out_.reset(); }
    // Why begin or commit failed.
    const drv::ending& failure() const { return failure_; }
    // Once committed: where the output is, and its file's name.
    drv::placed placed() const { return placed_; }
    const std::string& placed_at() const { return target_; }

  private:
    // Where among rules_.there the output goes, or a warning of the file
    // it replaces, from what it holds.
    void look_around(plat::source& now);
    drv::placed placed_ = drv::placed::written;
    std::unique_ptr<file_sink> scratch_; // a dry run's output, where it is compared
    std::string target_;
    target_state at_;
    rules rules_;
    std::unique_ptr<atomic_output> out_;
    drv::ending failure_;
    std::string reason_;
};

} // namespace host
