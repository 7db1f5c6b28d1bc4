// The references a converted song is checked against beside libopenmpt:
// the MOD's own header, read here without the converter's code, and
// libxmp's reading of the samples where libxmp is there.
#pragma once

#include "corpus.h"
#include "kstread.h"

#ifdef KST_HAVE_XMP
#include <xmp.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace corpus {

// What the MOD's own header says, read here without the converter's code,
// and what the module must then hold of each sample.
struct expected_sample {
    std::uint32_t length = 0; // bytes the module holds
    std::uint32_t loop_start = 0, loop_end = 0;
    bool looped = false;
    std::uint8_t volume = 166;
    std::size_t from = 0; // MOD offset of its first byte in the module
    std::uint16_t repeat_words = 0, repeat_offset = 0;
};

struct mod_header {
    bool st15 = false;
    std::array<expected_sample, 32> smp{}; // samples 1 to 31
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
};

inline mod_header read_header(const bytes& f, bool st15) {
    mod_header h;
    h.st15 = st15;
    const int count = st15 ? 15 : 31;
    const std::size_t orders = st15 ? 472 : 952, patterns = st15 ? 600 : 1084;
    h.maxpat = *std::max_element(f.begin() + static_cast<long>(orders),
                                 f.begin() + static_cast<long>(orders + 128));
    h.sample_data = patterns + 1024 * (h.maxpat + std::size_t{1});
    std::size_t at = h.sample_data;
    for (int n = 1; n <= count; ++n) {
        const std::uint8_t* p = f.data() + 20 + 30 * static_cast<std::size_t>(n - 1);
        expected_sample& e = h.smp[static_cast<std::size_t>(n)];
        const std::uint32_t len = (static_cast<std::uint32_t>(p[22]) << 8 | p[23]) * 2u;
        const std::uint32_t rep = static_cast<std::uint32_t>(p[26]) << 8 | p[27];
        e.repeat_offset = static_cast<std::uint16_t>(rep);
        e.repeat_words = static_cast<std::uint16_t>(p[28] << 8 | p[29]);
        const std::uint32_t start = st15 ? rep : rep * 2, size = e.repeat_words * 2u;
        e.volume = static_cast<std::uint8_t>(166 + std::min<int>(p[25], 64));
        e.length = len;
        e.from = at;
        e.looped = e.repeat_words > 1 && len > 0 && start < len;
        e.loop_start = std::min(start, len);
        if (e.looped) {
            e.loop_end = std::min(start + size, len);
            if (st15) { // played from its loop start on
                e.length = len - start;
                e.from += start;
                e.loop_end -= start;
                e.loop_start = 0;
            }
        }
        at += len;
    }
    return h;
}

inline int xmp_reads = 0; // files libxmp read, so a test can tell it took part

// libxmp's reading of each placed sample: length, loop and volume. (Its
// bytes are not compared: libxmp rewrites some near loop ends for its
// mixer; the bytes are checked against the MOD's own instead.)
inline void check_with_xmp(const bytes& file, const kstdump::module& k, const mod_header& h,
                           findings& bad) {
#ifdef KST_HAVE_XMP
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, const_cast<std::uint8_t*>(file.data()),
                                    static_cast<long>(file.size())) != 0) {
        xmp_free_context(ctx);
        return; // libxmp does not read every file libopenmpt does
    }
    ++xmp_reads;
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    for (int n = 1; n <= 31; ++n) {
        const kst::record& r = k.layout.sample(n);
        if (!kst::placed(r)) continue;
        const std::string who = "sample " + std::to_string(n);
        const std::uint32_t len = kst::length(r);
        if (n <= mi.mod->smp) {
            const xmp_sample& x = mi.mod->xxs[n - 1];
            const expected_sample& e = h.smp[static_cast<std::size_t>(n)];
            // libxmp leaves a Soundtracker sample's bytes before its loop
            // start out even where there is no loop; the module keeps them.
            const bool comparable = !(h.st15 && !e.looped && e.repeat_offset != 0);
            if (comparable && static_cast<std::uint32_t>(x.len) != len)
                bad.add(who + ": length " + std::to_string(len) + ", libxmp " +
                        std::to_string(x.len));
            const bool xloop = (x.flg & XMP_SAMPLE_LOOP) != 0 && x.lps < x.len;
            if (comparable && xloop != kst::looped(r))
                bad.add(who + ": loop " + (kst::looped(r) ? "on" : "off") + ", libxmp " +
                        (xloop ? "on" : "off"));
            if (comparable && xloop && kst::looped(r) &&
                (r.loop_start != static_cast<std::uint32_t>(x.lps) ||
                 r.loop_end != std::min(static_cast<std::uint32_t>(x.lpe), len)))
                bad.add(who + ": loop " + std::to_string(r.loop_start) + " to " +
                        std::to_string(r.loop_end) + ", libxmp " + std::to_string(x.lps) + " to " +
                        std::to_string(x.lpe));
            const xmp_instrument& xi = mi.mod->xxi[n - 1];
            if (xi.nsm > 0 && r.volume != 166 + std::min(xi.sub[0].vol, 64))
                bad.add(who + ": volume byte " + std::to_string(r.volume) + ", libxmp " +
                        std::to_string(xi.sub[0].vol));
        }
    }
    xmp_release_module(ctx);
    xmp_free_context(ctx);
#else
    (void)file, (void)k, (void)h, (void)bad;
#endif
}

} // namespace corpus
