// A source, a sink and an output that fail the way disks and files do, as
// the fuzz input's first plan_size bytes say: views refused, or refused
// above a length; room in the sink refused; one read cut short; a copy
// between files that moves only part or nothing; an output that cannot
// begin or commit. The steps' fallbacks and failure paths then run, and
// the harness knows what each step must have done.
#pragma once

#include "memfile.h"
#include "stepio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace faults {

constexpr std::size_t plan_size = 4;

struct plan {
    unsigned view_every = 0;          // refuse every k-th view; 0 none
    std::size_t view_most = SIZE_MAX; // refuse views longer than this
    unsigned place_every = 0;         // refuse every k-th place; 0 none
    int cut_read = -1;                // the read (counted from 0) cut short
    unsigned cut_share = 0;           // of 128: what the cut read gives
    std::uint64_t copy_most = 0;      // what a copy_from moves at most
    bool stretch = false, begins = true, commits = true;
    std::uint8_t extra = 0; // the last byte, for the target's own choices
};

// b0 picks the faults, b1 to b3 their numbers. A plan of zero bytes is a
// clean run.
inline plan plan_of(const std::uint8_t* b) {
    plan p;
    if (b[0] & 0x01) p.view_every = (b[2] & 3u) + 1;
    if (b[0] & 0x02) p.view_most = std::size_t{1024} << (b[2] >> 2 & 3);
    if (b[0] & 0x04) p.place_every = (b[2] >> 4 & 3u) + 1;
    if (b[0] & 0x08) {
        p.cut_read = b[1];
        p.cut_share = b[3] & 0x7Fu;
    }
    if (b[0] & 0x10) p.copy_most = (b[3] & 7) == 7 ? UINT64_MAX : (b[3] & 7u) * 700u;
    p.stretch = (b[0] & 0x20) && (b[2] & 0xC0) == 0xC0; // rare: such runs are slow
    p.begins = !(b[0] & 0x40);
    p.commits = !(b[0] & 0x80);
    p.extra = b[3];
    return p;
}

class source final : public plat::source {
  public:
    source(plat::cbytes data, const plan& p) : data_(data), p_(p) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read_at(std::uint64_t off, plat::bytes buf) override {
        const std::size_t have =
            off >= data_.size() ? 0 : std::min<std::uint64_t>(buf.size(), data_.size() - off);
        std::size_t n = have;
        if (reads_++ == p_.cut_read && have != 0) {
            n = std::min(have - 1, have * p_.cut_share / 128);
            cut = true;
        }
        if (n != 0) std::memcpy(buf.data(), data_.data() + off, n);
        return n;
    }
    // A read that no fault touches: the sink's copies, which may come back
    // short by themselves.
    std::size_t peek(std::uint64_t off, plat::bytes buf) const {
        const std::size_t n =
            off >= data_.size() ? 0 : std::min<std::uint64_t>(buf.size(), data_.size() - off);
        if (n != 0) std::memcpy(buf.data(), data_.data() + off, n);
        return n;
    }
    plat::cbytes view(std::uint64_t off, std::size_t n) override {
        ++views_;
        if (p_.view_every != 0 && views_ % p_.view_every == 0) return {};
        if (n > p_.view_most) return {};
        if (off > data_.size() || n > data_.size() - off) return {};
        ++views_given;
        return data_.subspan(off, n);
    }
    bool cut = false; // a read gave less than the data holds there
    unsigned views_given = 0;

  private:
    plat::cbytes data_;
    plan p_;
    int reads_ = 0;
    unsigned views_ = 0;
};

class sink final : public plat::sink {
  public:
    explicit sink(const plan& p) : p_(p) {}
    void write_at(std::uint64_t off, plat::cbytes d) override { inner_.write_at(off, d); }
    plat::bytes place(std::uint64_t off, std::size_t n) override {
        ++places_;
        if (p_.place_every != 0 && places_ % p_.place_every == 0) return {};
        return inner_.place(off, n);
    }
    // Part of what was asked, or all of it, or nothing.
    std::uint64_t copy_from(plat::source& src, std::uint64_t from, std::uint64_t to,
                            std::uint64_t n) override {
        n = std::min(n, p_.copy_most);
        if (n == 0) return 0;
        std::vector<std::uint8_t> b(static_cast<std::size_t>(n));
        const auto* own = dynamic_cast<const faults::source*>(&src);
        const std::size_t got = own ? own->peek(from, b) : src.read_at(from, b);
        inner_.write_at(to, plat::cbytes(b.data(), got));
        copied += got;
        return got;
    }
    std::vector<std::uint8_t>& data() { return inner_.data; }
    std::uint64_t copied = 0;

  private:
    plan p_;
    unsigned places_ = 0;
    plat::mem_sink inner_;
};

// testing_support::mem_output over the failing sink.
class output final : public plat::output {
  public:
    output(testing_support::step_log& log, const plan& p) : sink(p), log_(log), p_(p) {}
    bool begin() override {
        log_.push_back("begin");
        return p_.begins;
    }
    plat::sink& out() override { return sink; }
    bool commit() override {
        log_.push_back("commit");
        return p_.commits;
    }
    void abandon() override { log_.push_back("abandon"); }
    faults::sink sink;

  private:
    testing_support::step_log& log_;
    plan p_;
};

// How a step must have ended, from what failed: the log holds the step's
// lines and calls in order. Returns what is wrong, or "" where the step
// ended as it must; cut says whether a read came back short.
inline std::string ended_as_failed(const plat::outcome& o, const testing_support::step_log& log,
                                   const plan& p, bool cut) {
    using testing_support::where;
    const std::size_t begin = where(log, "begin"), commit = where(log, "commit"),
                      abandon = where(log, "abandon");
    const bool begun = begin != log.size();
    if (o.how == plat::ended::refused && o.why.empty()) return "refused without a reason";
    if (!begun) {
        if (o.how == plat::ended::done || o.how == plat::ended::not_committed)
            return "ended without a begin";
        if (o.how == plat::ended::not_begun && p.begins) return "not begun, yet begin was true";
        return commit != log.size() || abandon != log.size() ? "commit or abandon before begin"
                                                             : "";
    }
    if (!p.begins)
        return o.how == plat::ended::not_begun && log.size() == begin + 1
                   ? ""
                   : "went on after a failed begin";
    if (o.how == plat::ended::not_begun) return "not begun after a begin";
    if (commit != log.size() && abandon != log.size()) return "committed and abandoned";
    if (o.how == plat::ended::refused)
        return abandon == log.size() || commit != log.size() ? "refused, not abandoned" : "";
    if (cut) return "a read came back short, yet the output was kept";
    if (commit == log.size()) return "not committed";
    // What was done is noted once it is in place, and only then.
    for (std::size_t i = commit + 1; i < log.size(); ++i)
        if (log[i].rfind("note: ", 0) != 0) return "more than notes after the commit";
    if ((o.how == plat::ended::not_committed) == p.commits) return "the commit's end misread";
    if (!p.commits && commit + 1 != log.size()) return "noted, yet not committed";
    return "";
}

// One run of a step over a fuzz input: the plan its first plan_size bytes
// give, the rest as a source that fails by it, and the log of what the
// step said and did. The input holds at least plan_size bytes.
struct run {
    run(const std::uint8_t* input, std::size_t whole)
        : p(plan_of(input)), data(input + plan_size), size(whole - plan_size),
          src(plat::cbytes(data, size), p), out(log, p), v(log) {}
    // Runs step(src, out, v); what is wrong with how it ended, or "".
    template <class Step> std::string operator()(Step step) {
        o = step(src, out, v);
        return ended_as_failed(o, log, p, src.cut);
    }
    const plan p;
    const std::uint8_t* const data;
    const std::size_t size;
    faults::source src;
    testing_support::step_log log;
    faults::output out;
    testing_support::mem_voice v;
    plat::outcome o;
};

} // namespace faults
