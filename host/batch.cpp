#include "batch.h"

#include "interrupt.h"

#include <algorithm>
#include <cstdio>

// MinGW's win32 thread model has no std::thread: there, one file at a time.
#if !defined(_WIN32) || defined(_GLIBCXX_HAS_GTHREADS)
#define KST_THREADS 1
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace host {

namespace {

// Slots for each worker: while this thread waits for the oldest file, the
// workers still find files to go on with.
constexpr std::size_t slots_per_job = 4;

// A file's turn: its output put in place and its messages out, standard
// output flushed, before a signal ends the program or the next file's
// output is put in place.
template <class S> void take_turn(S& s) {
    hold_signals();
    if (s.handed && s.put) {
        // On whichever thread finished this file or one before it.
        held* const before = hold(&s.log);
        s.status = s.put(s.status);
        hold(before);
    }
    s.log.write();
    std::fflush(stdout);
    let_signals();
}

} // namespace

unsigned default_jobs() {
    unsigned n = 1;
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
#elif defined(KST_THREADS)
    n = std::thread::hardware_concurrency();
#endif
    return std::clamp(n, 1u, 8u);
}

#ifdef KST_THREADS
struct batch::shared {
    std::mutex m;
    std::condition_variable work, done;
    std::vector<std::size_t> todo; // slots handed on, a ring
    std::size_t first = 0, count = 0;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    bool stop = false;
    // The turns are taken without the lock, which the workers take for
    // every file they are handed: one file's turn after another's is all
    // that a call of small files waits for.
    std::atomic<std::size_t> said{0};   // the files whose turn is over; the next is file said
    std::atomic<bool> turning{false};   // a thread is taking turns
    std::atomic<std::size_t> wanted{0}; // the files said that the calling thread waits for
};
#else
struct batch::shared {};
#endif

batch::batch(unsigned jobs) : jobs_(jobs) {
#ifndef KST_THREADS
    jobs_ = 1;
#endif
    size_ = jobs_ > 1 ? jobs_ * slots_per_job : 1;
    slots_ = std::make_unique<slot[]>(size_);
    if (jobs_ <= 1) return;
    sh_ = std::make_unique<shared>();
#ifdef KST_THREADS
    sh_->todo.resize(size_);
#endif
}

batch::~batch() {
    if (!sh_) return;
#ifdef KST_THREADS
    finish();
    {
        std::lock_guard<std::mutex> lk(sh_->m);
        sh_->stop = true;
    }
    sh_->work.notify_all();
    for (auto& t : sh_->threads) t.join();
#endif
}

void batch::next(const std::function<int()>& first) {
    if (!sh_) {
        // In turn: nothing held, nothing waited for.
        slot& s = slots_[0];
        current_ = &s;
        int st = first();
        current_ = nullptr;
        if (s.handed) {
            st = s.rest();
            if (s.put) st = s.put(st);
            s.ended(st);
            s.rest = nullptr;
            s.put = nullptr;
            s.ended = nullptr;
            s.handed = false;
        }
        if (st != ok) status_ = failed;
        ++begun_;
        ++ended_;
        return;
    }
    // A full ring: room made for a quarter of it at once, so that this
    // thread is woken once for several files.
    if (begun_ - ended_ == size_) end_until(ended_ + std::max<std::size_t>(1, size_ / 4));
    const std::size_t i = begun_ % size_;
    slot& s = slots_[i];
    current_ = &s;
    hold(&s.log);
    const int st = first();
    hold(nullptr);
    current_ = nullptr;
    ++begun_;
    if (s.handed) {
        queue(i);
        return;
    }
    finished(i, st);
}

held& batch::later(std::function<int()> rest, std::function<void(int)> ended,
                   std::function<int(int)> put) {
    current_->rest = std::move(rest);
    current_->put = std::move(put);
    current_->ended = std::move(ended);
    current_->handed = true;
    return current_->log;
}

void batch::finish_through(std::size_t n) {
    if (ended_ <= n && ended_ < begun_) end_until(std::min(n + 1, begun_));
}

int batch::finish() {
    if (busy()) end_until(begun_);
    return status_;
}

void batch::end_until(std::size_t count) {
    // Every file whose turn is over, count at least: one wait for several.
    std::size_t upto = count;
#ifdef KST_THREADS
    if (sh_ && sh_->said < count) {
        std::unique_lock<std::mutex> lk(sh_->m);
        sh_->wanted = count;
        sh_->done.wait(lk, [&] { return sh_->said >= count; });
    }
    if (sh_) upto = sh_->said;
#endif
    for (; ended_ < upto; ++ended_) {
        slot& s = slots_[ended_ % size_];
        if (s.handed) s.ended(s.status);
        if (s.status != ok) status_ = failed;
        s.rest = nullptr;
        s.put = nullptr;
        s.ended = nullptr;
        s.status = ok;
        s.handed = false;
        // Free for a later file; done first, as take_turns looks at said
        // first.
        s.done = false;
        s.said = false;
    }
}

void batch::queue(std::size_t i) {
#ifdef KST_THREADS
    {
        std::lock_guard<std::mutex> lk(sh_->m);
        sh_->todo[(sh_->first + sh_->count) % sh_->todo.size()] = i;
        ++sh_->count;
        if (sh_->count > sh_->idle && sh_->threads.size() < jobs_) {
            try {
                sh_->threads.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // Fewer workers then; with none at all, this thread converts.
            }
        }
        if (!sh_->threads.empty()) {
            sh_->work.notify_one();
            return;
        }
        --sh_->count;
    }
#endif
    slot& s = slots_[i];
    hold(&s.log);
    const int st = s.rest();
    hold(nullptr);
    finished(i, st);
}

void batch::finished(std::size_t i, int st) {
    slots_[i].status = st;
    slots_[i].done = true;
    take_turns();
}

void batch::take_turns() {
#ifdef KST_THREADS
    // One thread at a time takes the turns that are due, in order. One that
    // finds another at it leaves its file's turn to that one, which looks
    // again once it has given them up: each sees the other's mark (all
    // these are sequentially consistent), so no turn that is due is left.
    const auto due = [this] {
        const slot& s = slots_[sh_->said % size_];
        return !s.said && s.done;
    };
    while (!sh_->turning.exchange(true)) {
        while (due()) {
            const std::size_t n = sh_->said;
            slot& s = slots_[n % size_];
            take_turn(s);
            s.said = true;
            sh_->said = n + 1;
            if (n + 1 == sh_->wanted) {
                std::lock_guard<std::mutex> lk(sh_->m);
                sh_->done.notify_one();
            }
        }
        sh_->turning = false;
        if (!due()) return;
    }
#endif
}

void batch::work() {
#ifdef KST_THREADS
    std::unique_lock<std::mutex> lk(sh_->m);
    for (;;) {
        ++sh_->idle;
        sh_->work.wait(lk, [&] { return sh_->stop || sh_->count != 0; });
        --sh_->idle;
        if (sh_->count == 0) return;
        const std::size_t i = sh_->todo[sh_->first];
        sh_->first = (sh_->first + 1) % sh_->todo.size();
        --sh_->count;
        lk.unlock();
        slot& s = slots_[i];
        hold(&s.log);
        const int st = s.rest();
        hold(nullptr);
        finished(i, st);
        lk.lock();
    }
#endif
}

} // namespace host
