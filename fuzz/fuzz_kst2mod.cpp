// Modules through kst2mod's step, export_module, in memory, on a source and
// sink that fail as the input's plan says (faults.h). The mutator changes a
// module field by field (kstmodel.h), keeping its sizes, so that most
// mutants pass the walk; bytes it cannot take apart get libFuzzer's own
// mutations. The walk refuses an input with a reason, or the MOD is one
// any player reads as written: exactly its header, the patterns its order
// list names and the bytes its sample headers count, each sample's length
// and volume as its record's, each loop inside the sample, each cell the
// module's event as cells.h maps it, and the sample bytes the module's.
// The walk is held to the model of a well-formed module (wellformed.h), and
// the warnings to what the module's fields say, kind by kind. At the end,
// how many runs the walk refused.
#include "cells.h"
#include "faults.h"
#include "kstmodel.h"
#include "memfile.h"
#include "modexport.h"
#include "wellformed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max);

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_kst2mod: %s\n", what.c_str());
    std::abort();
}

unsigned be16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0] << 8 | p[1]);
}

struct tally {
    unsigned long runs = 0, refused = 0, cut = 0;
    ~tally() {
        if (runs != 0)
            std::fprintf(stderr,
                         "fuzz_kst2mod: %lu runs, %lu (%.1f%%) refused at the walk, %lu more "
                         "where a read was cut\n",
                         runs, refused, 100.0 * static_cast<double>(refused) / runs, cut);
    }
} counts;

void check_mod(const std::vector<std::uint8_t>& d, const kstmodel::module& m, bool cut) {
    if (d.size() < mod::header_size) finding("a MOD of " + std::to_string(d.size()) + " bytes");
    if (std::memcmp(d.data() + mod::tag_offset, mod::tag_31, mod::tag_size) != 0)
        finding("not tagged M.K.");
    if (d[mod::songlen_offset] > mod::order_count)
        finding("song length " + std::to_string(d[mod::songlen_offset]));
    const auto orders = d.begin() + mod::orders_offset;
    const unsigned patterns = *std::max_element(orders, orders + mod::order_count) + 1u;
    if ((!cut && patterns != m.maxpat + 1u) || patterns > m.maxpat + 1u)
        finding(std::to_string(patterns) + " patterns of " + std::to_string(m.maxpat + 1u));
    std::size_t samples = 0;
    for (int n = 1; n <= mod::samples; ++n) {
        const kst::record& r = m.records[static_cast<std::size_t>(n - 1)];
        const std::uint8_t* h = d.data() + mod::sample_header_offset(n);
        const unsigned len = be16(h + mod::hdr::length), repeat = be16(h + mod::hdr::repeat),
                       words = be16(h + mod::hdr::repeat_length);
        const std::uint32_t bytes = kstmodel::length(r);
        if (len != std::min<std::uint32_t>((bytes + 1) / 2, 0xFFFF))
            finding("sample " + std::to_string(n) + ": length " + std::to_string(len));
        const int vol = std::clamp(r.volume - 166, 0, 64);
        if (h[mod::hdr::finetune] != 0 || h[mod::hdr::volume] != vol)
            finding("sample " + std::to_string(n) + ": finetune or volume");
        if (words == 0 || repeat > len || (words > 1 && repeat + words > len))
            finding("sample " + std::to_string(n) + ": a loop outside the sample");
        samples += 2u * len;
    }
    const std::size_t want =
        mod::header_size + mod::pattern_bytes * std::size_t{patterns} + samples;
    if (d.size() != want)
        finding("a MOD of " + std::to_string(d.size()) + " bytes, not " + std::to_string(want));

    // The tracker starts at the first order entry, where the song has one.
    const bool played = m.orders[0] != kst::end_of_song;
    for (unsigned p = 0; p < patterns; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) {
                const mod::cell want = cells::cell_of(m.track(c, static_cast<int>(p))[r],
                                                      played && p == m.orders[0] && r == 0);
                const mod::cell got =
                    mod::load_cell(d.data() + mod::header_size + p * mod::pattern_bytes +
                                   r * mod::row_bytes + c * mod::cell_size);
                if (!(got == want))
                    finding("pattern " + std::to_string(p) + " row " + std::to_string(r) +
                            " channel " + std::to_string(c) + ": cell " + cells::said(got) +
                            ", not " + cells::said(want) + " of event " +
                            cells::said(m.track(c, static_cast<int>(p))[r]));
            }

    // Each placed sample's bytes as the module holds them, then a pad byte
    // where its length is odd.
    std::size_t at = mod::header_size + mod::pattern_bytes * std::size_t{patterns};
    for (int n = 1; n <= mod::samples; ++n) {
        const auto& b = m.data[static_cast<std::size_t>(n - 1)];
        const std::size_t len =
            2u * be16(d.data() + mod::sample_header_offset(n) + mod::hdr::length);
        const std::size_t held = std::min(b.size(), len);
        if (held != 0 && std::memcmp(d.data() + at, b.data(), held) != 0)
            finding("sample " + std::to_string(n) + " differs from the module's");
        if (held < len && d[at + held] != 0) finding("a pad byte not 0");
        at += len;
    }
}

// What kst2mod must warn of, by kind, from the module's fields: per sample
// its name, place, length, volume and loop; the title; the orders; and how
// many cells lose a note, a slide's parameter or a second effect. Sorted,
// so that the order they are found in does not matter.
std::vector<std::string> losses(const kstmodel::module& m, unsigned patterns) {
    using kst::loss;
    std::vector<std::string> w;
    auto add = [&w](loss l, std::uint32_t a) {
        w.push_back(std::to_string(static_cast<int>(l)) + ":" + std::to_string(a));
    };
    auto text_length = [](const kst::text& t) {
        std::size_t n = t.size();
        while (n > 0 && t[n - 1] == ' ') --n;
        return n;
    };
    kst::text title{};
    std::memcpy(title.data(), m.head.data() + kst::title_offset, kst::text_size);
    if (text_length(title) > mod::title_size) add(loss::title_cut, 0);
    for (int n = 1; n <= mod::samples; ++n) {
        const kst::record& r = m.records[static_cast<std::size_t>(n - 1)];
        const auto k = static_cast<std::uint32_t>(n);
        if (text_length(r.name) > mod::name_size) add(loss::name_cut, k);
        const std::uint32_t bytes = kstmodel::length(r);
        if (!kstmodel::placed(r))
            add(loss::unplaced, k);
        else if (bytes > 2 * 0xFFFFu)
            add(loss::too_long, k);
        else if (bytes % 2 != 0)
            add(loss::odd_length, k);
        if (r.volume < kst::volume_base || r.volume > kst::volume_base + kst::max_volume)
            add(loss::volume_outside, k);
        // The MOD's loop is in words, within the words it holds, and one
        // word is its "no loop".
        const std::uint32_t held = std::min<std::uint32_t>((bytes + 1) / 2, 0xFFFF) * 2;
        const std::uint32_t from = std::min(r.loop_start, held), to = std::min(r.loop_end, held);
        const bool looped = (r.loop_flags & kst::loop_on) != 0;
        const bool loop = looped && to > from;
        if (kstmodel::placed(r) && looped && !(loop && to / 2 - from / 2 > 1))
            add(loss::loop_lost, k);
        else if (from % 2 != 0 || (loop && to % 2 != 0))
            add(loss::odd_loop, k);
    }
    std::uint32_t played = 0;
    while (played < kst::order_count && m.orders[played] != kst::end_of_song) ++played;
    if (played > mod::order_count) add(loss::orders_cut, played);
    if (patterns < m.maxpat + 1u) add(loss::patterns_cut, 0);
    std::uint32_t notes = 0, params = 0, seconds = 0;
    const bool song = m.orders[0] != kst::end_of_song;
    for (unsigned p = 0; p < patterns; ++p)
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 64; ++row) {
                const kst::event& e =
                    m.track(c, static_cast<int>(p))[static_cast<std::size_t>(row)];
                notes += e.note > 60;
                if (song && p == m.orders[0] && row == 0 && e.effects >> 4 == 0xE &&
                    e.highparam == kst::opening_param)
                    continue;
                if (e.effects == kst::porta_slide || e.effects == kst::vibrato_slide)
                    params += e.lowparam != 0;
                else
                    seconds += e.effects >> 4 != 0;
            }
    if (notes) add(loss::notes_outside, notes);
    if (params) add(loss::params_lost, params);
    if (seconds) add(loss::seconds_dropped, seconds);
    std::sort(w.begin(), w.end());
    return w;
}

std::vector<std::string> warnings_of(const kst::export_report& rep) {
    using kst::loss;
    std::vector<std::string> w;
    for (int i = 0; i < rep.count; ++i) {
        const kst::loss_at& l = rep.warnings[static_cast<std::size_t>(i)];
        // Per sample the sample; for a tally its count; the rest by kind.
        const bool per_sample = l.what == loss::name_cut || l.what == loss::unplaced ||
                                l.what == loss::too_long || l.what == loss::odd_length ||
                                l.what == loss::volume_outside || l.what == loss::loop_lost ||
                                l.what == loss::odd_loop || l.what == loss::orders_cut ||
                                l.what == loss::notes_outside || l.what == loss::params_lost ||
                                l.what == loss::seconds_dropped;
        w.push_back(std::to_string(static_cast<int>(l.what)) + ":" +
                    std::to_string(per_sample ? l.a : 0));
    }
    std::sort(w.begin(), w.end());
    return w;
}

std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const auto& x : w) s += (s.empty() ? "" : " ") + x;
    return "[" + s + "]";
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max, unsigned seed) {
    std::minstd_rand g(seed);
    if (size < faults::plan_size || g() % 16 == 0) return LLVMFuzzerMutate(data, size, max);
    if (g() % 16 == 0) { // the plan, mostly a clean one
        data[g() % faults::plan_size] = g() % 2 ? 0 : static_cast<std::uint8_t>(g());
        return size;
    }
    static kstmodel::module m;
    if (!kstmodel::parse(data + faults::plan_size, size - faults::plan_size, m))
        return LLVMFuzzerMutate(data, size, max);
    if (g() % 4 != 0) kstmodel::repair(m);
    for (unsigned n = 1 + g() % 3; n > 0; --n) kstmodel::mutate(m, g);
    const std::vector<std::uint8_t> b = kstmodel::bytes(m, g() % 8 != 0);
    if (faults::plan_size + b.size() > max) return LLVMFuzzerMutate(data, size, max);
    std::memcpy(data + faults::plan_size, b.data(), b.size());
    return faults::plan_size + b.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t whole) {
    if (whole < faults::plan_size) return 0;
    faults::run r(input, whole);
    static kst::export_job job;
    if (const std::string e =
            r([](auto& in, auto& out, auto& v) { return kst::export_module(in, job, out, v); });
        !e.empty())
        finding(e);
    const std::uint8_t* data = r.data;
    const std::size_t size = r.size;
    const testing_support::step_log& log = r.log;
    const plat::outcome& o = r.o;
    ++counts.runs;
    // The walk refuses for the model's reason, and only what it calls
    // malformed.
    static kst::layout_of walked_layout;
    kst::problem_at why;
    plat::mem_source ms(plat::cbytes(data, size), "fuzz.KST");
    const bool walked = kst::walk_module(ms, walked_layout, why);
    if (const std::string e = wellformed::held_to(data, size, walked, why); !e.empty()) finding(e);
    const std::size_t begin = testing_support::where(log, "begin");
    if (begin == log.size()) {
        ++(r.src.cut ? counts.cut : counts.refused);
        if (!log.empty()) finding("said something before refusing");
        if (walked && !r.src.cut) finding("refused a module the walk takes");
        return 0;
    }
    if (!walked) finding("exported a module the walk refuses");
    if (r.src.cut || o.how == plat::ended::not_begun) return 0;
    if (o.how == plat::ended::refused) finding("refused a walked module: " + std::string(o.why));
    int warned = 0;
    for (std::size_t i = begin + 1; i < log.size() && log[i].rfind("warning: ", 0) == 0; ++i)
        ++warned;
    if (warned != job.rep.count) finding("the warnings unsaid");
    bool cut = false;
    for (int i = 0; i < job.rep.count; ++i)
        cut |= job.rep.warnings[static_cast<std::size_t>(i)].what == kst::loss::patterns_cut;

    static kstmodel::module m;
    if (!kstmodel::parse(data, size, m)) finding("the walk took a module without its tracks");
    check_mod(r.out.sink.data(), m, cut);
    const auto& d = r.out.sink.data();
    const auto orders = d.begin() + mod::orders_offset;
    const unsigned patterns = *std::max_element(orders, orders + mod::order_count) + 1u;
    if (const auto want = losses(m, patterns), got = warnings_of(job.rep); want != got)
        finding("warnings " + joined(got) + ", not " + joined(want));
    return 0;
}
