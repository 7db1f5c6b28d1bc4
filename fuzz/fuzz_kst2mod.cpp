// Modules through kst2mod's step, export_module, in memory, on a source and
// sink that fail as the input's plan says (faults.h). The mutator changes a
// module field by field (kstmodel.h), keeping its sizes, so that most
// mutants pass the walk; bytes it cannot take apart get libFuzzer's own
// mutations. The walk refuses an input with a reason, or the MOD is one
// any player reads as written: exactly its header, the patterns its order
// list names and the bytes its sample headers count, each sample's length
// and volume as its record's, each loop inside the sample, each cell the
// module's event as cells.h maps it, and the sample bytes the module's.
// At the end, how many runs the walk refused.
#include "cells.h"
#include "faults.h"
#include "kstmodel.h"
#include "modexport.h"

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
    const std::size_t begin = testing_support::where(log, "begin");
    if (begin == log.size()) {
        ++(r.src.cut ? counts.cut : counts.refused);
        if (!log.empty()) finding("said something before refusing");
        return 0;
    }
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
    return 0;
}
