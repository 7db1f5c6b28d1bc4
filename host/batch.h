// The files of one call, a few converted at once: while one file's output
// is being written, the kernel's work on it and the next file's reading and
// translating overlap, as they cannot in one thread. What each file must
// decide in the order the files were named (where its output goes, the
// input opened, the check against what the files before it wrote) runs
// first, on the calling thread; the rest runs on one of a few workers. A
// file's messages are held back and written whole in its turn, so that
// standard output and error read as if the files had been converted one
// after the other. Its output is put in place in that turn too, just
// before its messages and only once every earlier file's are out, so that
// a signal at any moment leaves written what was said: the turns go in
// the order of the files, each taken by the worker that finished the
// file whose turn comes, so that the calling thread, which begins every
// file, is not held up by them.
#pragma once

#include "cli.h"
#include "hostconsole.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace host {

// How many files a call converts at once unless told: one for each
// processor this process may run on, and at most 8, beyond which the
// folder's updates in the kernel gained nothing.
unsigned default_jobs();

class batch {
  public:
    // At most jobs files converted at once; with 1 (and on hosts without
    // threads) each file is converted in turn on this thread and its
    // messages written as they come.
    explicit batch(unsigned jobs);
    // Waits for every file begun.
    ~batch();
    batch(const batch&) = delete;
    batch& operator=(const batch&) = delete;

    // The next file: runs first now, on this thread, and its status is the
    // file's, unless first handed the rest on (later).
    void next(const std::function<int()>& first);
    // From inside first, as its last step: rest, to run on a worker, its
    // status the file's; then put, with that status, in the file's turn
    // (on whichever thread) just before its messages are written: it puts
    // the file's output in place, may say more, and gives the file's
    // status; then ended, with that status, on this thread once the
    // messages are written, in the order of the files. Returns the file's
    // messages, held meanwhile (see holds).
    held& later(std::function<int()> rest, std::function<void(int)> ended,
                std::function<int(int)> put = nullptr);
    // Whether the files' messages are held back until their turn; else
    // each file is converted in turn, its messages written as they come.
    bool holds() const { return sh_ != nullptr; }
    // The number of the file first runs for: the files begun before it.
    std::size_t count() const { return begun_; }
    // Whether a file begun has not ended yet.
    bool busy() const { return ended_ < begun_; }
    // Waits until file n and every file before it have ended, their
    // messages written.
    void finish_through(std::size_t n);
    // Waits for every file begun; 0 when every file's status was 0, else 1.
    int finish();

  private:
    struct slot {
        held log;
        std::function<int()> rest;
        std::function<int(int)> put;
        std::function<void(int)> ended;
        int status = ok;
        bool handed = false;
        std::atomic<bool> done{false}; // its rest has run, or it had none
        std::atomic<bool> said{false}; // its turn is over: its output put, its messages out
    };
    struct shared;
    // Waits until at least count files' turns are over, and ends them.
    void end_until(std::size_t count);
    void queue(std::size_t i);
    void work();
    // Slot i's file has run its rest with status st: the turns that are
    // due are taken, its own among them.
    void finished(std::size_t i, int st);
    void take_turns();
    unsigned jobs_;
    std::size_t size_;              // of the ring
    std::unique_ptr<slot[]> slots_; // a ring, file n in slot n % size_
    slot* current_ = nullptr;       // the slot first runs in
    std::size_t begun_ = 0;
    std::size_t ended_ = 0;
    int status_ = ok;
    std::unique_ptr<shared> sh_;
};

} // namespace host
