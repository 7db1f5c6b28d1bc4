// Arbitrary bytes through the module converter's core, in memory. Every
// input is either refused before a byte is written, or becomes a module that
// the inspector's checks accept and take apart exactly: fixed part,
// 4 x (maxpat + 1) tracks, then the sample data, not one byte more or less.
#include "errors.h"
#include "kstread.h"
#include "modread.h"
#include "modwrite.h"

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

// What the input's own bytes say the module must be, read without the
// converter's code.
struct expect {
    bool whole = false; // header and every pattern present
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
    std::uint32_t total = 0;
    bool four_tag = false;
};

expect expected(const std::uint8_t* d, std::size_t n) {
    expect e;
    if (n < 1084) return e;
    e.maxpat = *std::max_element(d + 952, d + 1080);
    e.sample_data = 1084 + 1024 * (e.maxpat + std::size_t{1});
    e.whole = n >= e.sample_data;
    for (int s = 0; s < 31; ++s) {
        const std::uint8_t* h = d + 20 + 30 * s + 22;
        e.total += (static_cast<std::uint32_t>(h[0]) << 8 | h[1]) * 2u;
    }
    for (const char* t :
         {"M.K.", "M!K!", "M&K!", "FEST", "N.T.", "FLT4", "EXO4", "4CHN", "04CH", "TDZ4"})
        if (std::memcmp(d + 1080, t, 4) == 0) e.four_tag = true;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const expect want = expected(data, size);
    plat::mem_source src(plat::cbytes(data, size), "fuzz.mod");
    kst::song s;
    try {
        s = kst::read_mod(src);
    } catch (const plat::refused&) {
        // Refusals are for files the module cannot carry, never for a
        // whole 4-channel song within 64 patterns.
        if (want.whole && want.maxpat < 64 && want.four_tag)
            finding("refused a whole 4-channel song");
        return 0;
    }
    if (!want.whole || want.maxpat >= 64)
        finding("accepted a file without its patterns, or with pattern " +
                std::to_string(want.maxpat));

    plat::mem_sink out;
    kst::write_module(s, src, out);
    const auto& m = out.data;

    kstdump::module k;
    try {
        plat::mem_source ms(m, "fuzz.KST");
        k = kstdump::read_module(ms);
    } catch (const kstdump::malformed& e) {
        finding("module malformed at " + std::to_string(e.offset) + ": " + e.what());
    }
    if (k.maxpat != want.maxpat) finding("pattern byte " + std::to_string(k.maxpat));
    if (k.tracks.size() != 4 * (want.maxpat + std::size_t{1}))
        finding(std::to_string(k.tracks.size()) + " tracks");
    if (k.sample_data_offset != 2291 + k.track_area_size) finding("gap behind the tracks");
    if (m.size() != k.sample_data_offset + want.total)
        finding("size " + std::to_string(m.size()) + ", want " +
                std::to_string(k.sample_data_offset + want.total));
    for (std::size_t i = 128; i < 256; ++i)
        if (k.orders[i] != 0xFF) finding("order entry " + std::to_string(i));
    for (const auto& t : k.tracks)
        for (const auto& e : t)
            if (e.note != 0 && (e.note < 12 || e.note > 48))
                finding("note " + std::to_string(e.note));
    // Sample bytes unchanged; only what the file lacks is zero. Whole-block
    // compares: a byte loop here, instrumented, would take most of the time.
    const std::size_t have = std::min<std::size_t>(want.total, size - want.sample_data);
    if (std::memcmp(m.data() + k.sample_data_offset, data + want.sample_data, have) != 0)
        finding("sample data differs from the input");
    static const std::vector<std::uint8_t> zeros(31 * 131070);
    if (std::memcmp(m.data() + k.sample_data_offset + have, zeros.data(), want.total - have) != 0)
        finding("missing sample bytes are not zero");
    return 0;
}
