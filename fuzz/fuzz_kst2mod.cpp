// Arbitrary bytes as a module through kst2mod's core, in memory: the walk
// refuses it with a reason, or write_mod makes a MOD that any player reads
// as written: exactly its header, the patterns its order list names and the
// bytes its sample headers count, each sample's loop inside the sample, and
// the bytes those of the module's placed samples.
#include "kstwalk.h"
#include "memfile.h"
#include "modexport.h"
#include "modfmt.h"
#include "posfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_kst2mod: %s\n", what.c_str());
    std::abort();
}

unsigned be16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0] << 8 | p[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plat::mem_source src(plat::cbytes(data, size), "fuzz.KST");
    kst::layout_of m;
    kst::problem_at why;
    if (!kst::walk_module(src, m, why)) {
        kst::message t;
        kst::describe(why, t);
        if (t.view().empty()) finding("refused without a reason");
        return 0;
    }
    plat::mem_sink out;
    static kst::export_work work;
    kst::export_report rep;
    if (!kst::write_mod(src, m, out, work, rep, why))
        finding("write_mod failed on a walked module");
    bool cut = false;
    for (int i = 0; i < rep.count; ++i) {
        const kst::loss_at& l = rep.warnings[static_cast<std::size_t>(i)];
        kst::message t;
        kst::describe(l, m, t);
        if (t.view().empty()) finding("a warning unsaid");
        cut |= l.what == kst::loss::patterns_cut;
    }

    const auto& d = out.data;
    if (d.size() < mod::header_size) finding("a MOD of " + std::to_string(d.size()) + " bytes");
    if (std::memcmp(d.data() + mod::tag_offset, mod::tag_31, mod::tag_size) != 0)
        finding("not tagged M.K.");
    if (d[mod::songlen_offset] > mod::order_count)
        finding("song length " + std::to_string(d[mod::songlen_offset]));
    const auto orders = d.begin() + mod::orders_offset;
    const unsigned patterns = *std::max_element(orders, orders + mod::order_count) + 1u;
    if (!cut && patterns != m.maxpat + 1u)
        finding(std::to_string(patterns) + " patterns of " + std::to_string(m.maxpat + 1u));
    std::size_t samples = 0;
    for (int n = 1; n <= mod::samples; ++n) {
        const std::uint8_t* h = d.data() + mod::sample_header_offset(n);
        const unsigned len = be16(h + mod::hdr::length), repeat = be16(h + mod::hdr::repeat),
                       words = be16(h + mod::hdr::repeat_length);
        if (h[mod::hdr::finetune] != 0 || h[mod::hdr::volume] > kst::max_volume)
            finding("sample " + std::to_string(n) + ": finetune or volume");
        if (words == 0 || repeat > len || (words > 1 && repeat + words > len))
            finding("sample " + std::to_string(n) + ": a loop outside the sample");
        samples += 2u * len;
    }
    const std::size_t want =
        mod::header_size + mod::pattern_bytes * std::size_t{patterns} + samples;
    if (d.size() != want)
        finding("a MOD of " + std::to_string(d.size()) + " bytes, not " + std::to_string(want));

    // Each placed sample's bytes as the module holds them, then a pad byte
    // where its length is odd.
    std::size_t at = mod::header_size + mod::pattern_bytes * std::size_t{patterns};
    std::uint64_t from = m.sample_data_offset;
    for (int n = 1; n <= mod::samples; ++n) {
        const kst::record& r = m.sample(n);
        const std::size_t len =
            2u * be16(d.data() + mod::sample_header_offset(n) + mod::hdr::length);
        if (!kst::placed(r)) {
            if (len != 0) finding("sample " + std::to_string(n) + " has no place, but bytes");
            continue;
        }
        const std::size_t held = std::min<std::size_t>(kst::length(r), len);
        if (std::memcmp(d.data() + at, data + from, held) != 0)
            finding("sample " + std::to_string(n) + " differs from the module's");
        if (held < len && d[at + held] != 0) finding("a pad byte not 0");
        at += len;
        from += kst::length(r);
    }
    return 0;
}
