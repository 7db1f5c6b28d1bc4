#include "batch.h"

#include <algorithm>

// MinGW's win32 thread model has no std::thread: there, one file at a time.
#if !defined(_WIN32) || defined(_GLIBCXX_HAS_GTHREADS)
#define KST_THREADS 1
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace host {

namespace {

// Slots for each worker: while this thread waits for the oldest file, the
// workers still find files to go on with.
constexpr std::size_t slots_per_job = 4;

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
    std::size_t wanted = 0; // the slot the calling thread waits for
    bool stop = false;
};
#else
struct batch::shared {};
#endif

batch::batch(unsigned jobs) : jobs_(jobs) {
#ifndef KST_THREADS
    jobs_ = 1;
#endif
    slots_.resize(jobs_ > 1 ? jobs_ * slots_per_job : 1);
    if (jobs_ <= 1) return;
    sh_ = std::make_unique<shared>();
#ifdef KST_THREADS
    sh_->todo.resize(slots_.size());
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
            s.ended(st);
            s = slot{};
        }
        if (st != ok) status_ = failed;
        ++begun_;
        ++ended_;
        return;
    }
    if (begun_ - ended_ == slots_.size()) end_oldest();
    const std::size_t i = begun_ % slots_.size();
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
    s.status = st;
    s.done = true; // only this thread reads it: no worker ran it
}

void batch::later(std::function<int()> rest, std::function<void(int)> ended) {
    current_->rest = std::move(rest);
    current_->ended = std::move(ended);
    current_->handed = true;
}

void batch::finish_through(std::size_t n) {
    while (ended_ <= n && ended_ < begun_) end_oldest();
}

int batch::finish() {
    while (busy()) end_oldest();
    return status_;
}

void batch::end_oldest() {
    // The oldest, and with it those behind it that have ended meanwhile: one
    // wait, and one turn of the lock, for several files.
    std::size_t n = 1;
#ifdef KST_THREADS
    if (sh_) {
        std::unique_lock<std::mutex> lk(sh_->m);
        const std::size_t oldest = ended_ % slots_.size();
        if (!slots_[oldest].done) {
            sh_->wanted = oldest;
            sh_->done.wait(lk, [&] { return slots_[oldest].done; });
        }
        while (ended_ + n < begun_ && slots_[(ended_ + n) % slots_.size()].done) ++n;
    }
#endif
    for (; n != 0; --n) {
        slot& s = slots_[ended_ % slots_.size()];
        s.log.write();
        if (s.handed) s.ended(s.status);
        if (s.status != ok) status_ = failed;
        s.rest = nullptr;
        s.ended = nullptr;
        s.status = ok;
        s.handed = false;
        s.done = false;
        ++ended_;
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
    s.status = s.rest();
    hold(nullptr);
    s.done = true;
}

void batch::work() {
#ifdef KST_THREADS
    std::unique_lock<std::mutex> lk(sh_->m);
    for (;;) {
        ++sh_->idle;
        sh_->work.wait(lk, [&] { return sh_->stop || sh_->count != 0; });
        --sh_->idle;
        if (sh_->count == 0) return;
        slot& s = slots_[sh_->todo[sh_->first]];
        sh_->first = (sh_->first + 1) % sh_->todo.size();
        --sh_->count;
        lk.unlock();
        hold(&s.log);
        const int st = s.rest();
        hold(nullptr);
        lk.lock();
        s.status = st;
        s.done = true;
        if (&s == &slots_[sh_->wanted]) sh_->done.notify_one();
    }
#endif
}

} // namespace host
