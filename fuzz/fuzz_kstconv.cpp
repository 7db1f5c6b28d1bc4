// Arbitrary bytes through the module converter's core, in memory: probe,
// decode, placement, writer. Every input is either refused before a byte is
// written, or becomes a module that the inspector's checks accept and take
// apart exactly: fixed part, 4 x (maxpat + 1) tracks, then the bytes of the
// placed samples, each from its own place in the input.
#include "convert.h"
#include "kstread.h"
#include "memfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_kstconv: %s\n", what.c_str());
    std::abort();
}

// What the input's own bytes say the module must be, for the layout the
// probe chose, read without the converter's code.
struct expect {
    bool whole = false; // header and every pattern present
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
    std::array<std::size_t, 32> from{}; // first input byte of each sample the module holds
    bool four_tag = false;
};

expect expected(const std::uint8_t* d, std::size_t n, bool st15) {
    expect e;
    for (const char* t : {"M.K.", "M!K!", "M&K!", "FEST", "N.T.", "FLT4", "EXO4", "4CHN", "04CH",
                          "TDZ4", "NSMS", "LARD", "PATT"})
        if (n >= mod::header_size && std::memcmp(d + mod::tag_offset, t, mod::tag_size) == 0)
            e.four_tag = true;
    const mod::layout_info& l = st15 ? mod::st15_layout : mod::mod31_layout;
    if (n < l.pattern_offset) return e;
    e.maxpat = *std::max_element(d + l.order_offset, d + l.order_offset + mod::order_count);
    e.sample_data = l.pattern_offset + mod::pattern_bytes * (e.maxpat + std::size_t{1});
    e.whole = n >= e.sample_data;
    std::size_t at = e.sample_data;
    for (int s = 1; s <= l.samples; ++s) {
        const std::uint8_t* h = d + mod::sample_header_offset(s);
        const std::uint32_t len = plat::load_be16(h + mod::hdr::length) * 2u;
        const std::uint32_t start = plat::load_be16(h + mod::hdr::repeat);
        const std::uint32_t words = plat::load_be16(h + mod::hdr::repeat_length);
        // A looped Soundtracker sample is held from its loop start on.
        const bool trimmed = st15 && words > 1 && start < len;
        e.from[static_cast<std::size_t>(s)] = at + (trimmed ? start : 0);
        at += len;
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plat::mem_source src(plat::cbytes(data, size), "fuzz.mod");
    kst::song s;
    if (!kst::read_mod(src, s)) {
        if (!s.rep.refused) finding("refused without a reason");
        // Refusals are for files the module cannot carry, never for a
        // whole 4-channel song within 64 patterns.
        const expect want = expected(data, size, false);
        if (want.whole && want.maxpat < 64 && want.four_tag)
            finding("refused a whole 4-channel song: " +
                    testing_support::message(s.rep.refusal, s));
        return 0;
    }
    const bool st15 = s.kind == kst::layout::st15;
    const expect want = expected(data, size, st15);
    if (st15 && (want.four_tag || size < mod::st15_layout.pattern_offset + mod::pattern_bytes))
        finding("a tagged or short file read as 15-sample");
    if (!want.whole || want.maxpat >= 64)
        finding("accepted a file without its patterns, or with pattern " +
                std::to_string(want.maxpat));
    for (int i = 0; i < s.rep.count; ++i)
        if (testing_support::message(s.rep.warnings[i], s).empty()) finding("a warning unsaid");

    plat::mem_sink out;
    if (!kst::write_module(s, src, out)) finding("refused while writing");
    const auto& m = out.data;

    kstdump::module d;
    try {
        plat::mem_source ms(m, "fuzz.KST");
        d = kstdump::read_module(ms);
    } catch (const kstdump::malformed& e) {
        finding("module malformed at " + std::to_string(e.problem.offset) + ": " + e.what());
    }
    const kst::layout_of& k = d.layout;
    if (k.maxpat != want.maxpat) finding("pattern byte " + std::to_string(k.maxpat));
    if (d.tracks.size() != 4 * (want.maxpat + std::size_t{1}))
        finding(std::to_string(d.tracks.size()) + " tracks");
    if (k.sample_data_offset != 2291 + k.track_area_size()) finding("gap behind the tracks");
    for (std::size_t i = 128; i < 256; ++i)
        if (k.orders[i] != 0xFF) finding("order entry " + std::to_string(i));
    for (const auto& t : d.tracks)
        for (const auto& e : t)
            if (e.note != 0 && (e.note < 12 || e.note > 48))
                finding("note " + std::to_string(e.note));
    // Each placed sample's bytes unchanged from its own place; only what
    // the input lacks is zero. Whole-span compares: a byte loop here,
    // instrumented, would take most of the time.
    std::size_t at = k.sample_data_offset;
    for (int n = 1; n <= 31; ++n) {
        const kst::record& r = k.sample(n);
        if (!kst::placed(r)) continue;
        if (st15 && n > 15 && kst::length(r) != 0) finding("a sample past 15 holds bytes");
        const std::size_t from = want.from[static_cast<std::size_t>(n)], len = kst::length(r);
        const std::size_t have = from < size ? std::min(len, size - from) : 0;
        if (have != 0 && std::memcmp(m.data() + at, data + from, have) != 0)
            finding("sample " + std::to_string(n) + " differs from the input");
        for (std::size_t i = have; i < len; ++i)
            if (m[at + i] != 0) finding("missing bytes of sample " + std::to_string(n));
        at += len;
    }
    if (at != m.size()) finding("bytes behind the last sample");
    return 0;
}
