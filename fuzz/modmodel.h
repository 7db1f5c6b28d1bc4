// A 31-sample MOD taken apart into its header, patterns and sample bytes
// and put together again, for the round trip's structure-aware mutator: a
// field changes, and the patterns the order list names and the bytes each
// sample header counts stay in the file. Also the clamp that keeps a MOD's
// claims of sample bytes it does not hold small, so that no run spends its
// time writing zeros.
#pragma once

#include "byteorder.h"
#include "kstfmt.h"
#include "modfmt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace modmodel {

using kst::u8;
using pattern = std::array<u8, mod::pattern_bytes>;

struct song {
    std::array<u8, mod::header_size> head{};
    std::vector<pattern> patterns;
    std::array<std::vector<u8>, mod::samples> data;
};

inline std::uint32_t words(const song& s, int n) {
    return plat::load_be16(s.head.data() + mod::sample_header_offset(n) + mod::hdr::length);
}

// The patterns the order list names: all 128 entries, as the MOD stores them.
inline std::size_t named(const u8* head) {
    return *std::max_element(head + mod::orders_offset, head + mod::orders_offset + 128) + 1u;
}

// A MOD's claims past its end, cut to what it holds and at most `more`
// bytes beyond, in the layout its tag picks (none: 15 samples).
inline void clamp(std::vector<u8>& f, std::uint32_t more) {
    const bool tagged = f.size() >= mod::header_size &&
                        std::all_of(f.begin() + mod::tag_offset, f.begin() + mod::tag_offset + 4,
                                    [](u8 c) { return c >= 32 && c < 127; });
    const mod::layout_info& l = tagged ? mod::mod31_layout : mod::st15_layout;
    if (f.size() < l.pattern_offset) return;
    const auto* o = f.data() + l.order_offset;
    std::size_t at = l.pattern_offset + mod::pattern_bytes * (*std::max_element(o, o + 128) + 1u);
    for (int n = 1; n <= l.samples; ++n) {
        u8* h = f.data() + mod::sample_header_offset(n) + mod::hdr::length;
        const std::size_t held = at < f.size() ? f.size() - at : 0;
        std::size_t len = 2u * plat::load_be16(h);
        if (len > held + more) {
            len = (held + more) & ~std::size_t{1};
            plat::store_be16(h, static_cast<std::uint16_t>(len / 2));
        }
        at += len;
    }
}

inline bool parse(const u8* d, std::size_t n, song& s) {
    if (n < mod::header_size) return false;
    std::memcpy(s.head.data(), d, s.head.size());
    std::vector<u8> f(d, d + n);
    clamp(f, 4096);
    std::memcpy(s.head.data(), f.data(), s.head.size());
    s.patterns.assign(named(s.head.data()), pattern{});
    std::size_t at = mod::header_size;
    auto take = [&](u8* to, std::size_t k) {
        const std::size_t have = at < n ? std::min(k, n - at) : 0;
        if (have != 0) std::memcpy(to, d + at, have);
        at += k;
    };
    for (auto& p : s.patterns) take(p.data(), p.size());
    for (int k = 1; k <= mod::samples; ++k) {
        auto& b = s.data[static_cast<std::size_t>(k - 1)];
        b.assign(2u * words(s, k), 0);
        take(b.data(), b.size());
    }
    return true;
}

inline std::vector<u8> bytes(const song& s) {
    std::vector<u8> f(s.head.begin(), s.head.end());
    for (const auto& p : s.patterns) f.insert(f.end(), p.begin(), p.end());
    for (const auto& b : s.data) f.insert(f.end(), b.begin(), b.end());
    return f;
}

// One field changed, mostly to what a tracker writes.
inline void mutate(song& s, std::minstd_rand& g) {
    auto pick = [&g](std::uint32_t n) { return static_cast<std::uint32_t>(g() % n); };
    auto byte = [&] { return static_cast<u8>(pick(256)); };
    u8* h = s.head.data();
    switch (pick(10)) {
    case 0:
    case 1:
    case 2:
    case 3: { // a cell's field, or a run of cells alike
        pattern& p = s.patterns[pick(static_cast<std::uint32_t>(s.patterns.size()))];
        const std::uint32_t r = pick(64), c = pick(4);
        u8* cell = p.data() + r * mod::row_bytes + c * mod::cell_size;
        mod::cell x = mod::load_cell(cell);
        switch (pick(4)) {
        case 0: {
            const std::uint32_t k = pick(8);
            x.period = static_cast<std::uint16_t>(k == 0  ? 0
                                                  : k < 5 ? kst::periods[11 + pick(37)]
                                                  : k < 7 ? kst::periods[pick(60)] + pick(5) - 2
                                                          : pick(0x1000));
            break;
        }
        case 1:
            x.sample = static_cast<u8>(pick(8) ? pick(32) : byte());
            break;
        case 2:
            x.effect = static_cast<u8>(pick(16));
            if (pick(2)) x.param = static_cast<u8>(pick(4) ? pick(16) : byte());
            break;
        default:
            x.param = byte();
        }
        mod::store_cell(cell, x);
        for (std::uint32_t k = pick(4) ? 0 : pick(64 - r); k > 0; --k)
            std::memcpy(cell + k * mod::row_bytes, cell, mod::cell_size);
        break;
    }
    case 4: { // an order entry or the song length
        const std::uint32_t most = static_cast<std::uint32_t>(s.patterns.size());
        if (pick(4) == 0)
            h[mod::songlen_offset] = static_cast<u8>(pick(8) ? 1 + pick(128) : byte());
        else
            h[mod::orders_offset + pick(pick(2) ? 128 : h[mod::songlen_offset] % 128 + 1)] =
                static_cast<u8>(pick(16) ? pick(std::min(most + 1, 64u)) : byte());
        break;
    }
    case 5:
    case 6: { // a sample header's field
        const int n = 1 + static_cast<int>(pick(mod::samples));
        u8* sh = h + mod::sample_header_offset(n);
        const std::uint32_t len = words(s, n);
        switch (pick(5)) {
        case 0: {
            const std::uint32_t k = pick(16);
            plat::store_be16(sh + mod::hdr::length,
                             static_cast<std::uint16_t>(k < 12   ? pick(800)
                                                        : k < 15 ? pick(8000)
                                                                 : 0x8000 + pick(0x7FFF)));
            break;
        }
        case 1:
            sh[mod::hdr::finetune] = static_cast<u8>(pick(4) ? 0 : pick(16));
            break;
        case 2:
            sh[mod::hdr::volume] = static_cast<u8>(pick(8) ? pick(65) : byte());
            break;
        case 3:
            plat::store_be16(sh + mod::hdr::repeat, static_cast<std::uint16_t>(pick(len + 2)));
            break;
        default:
            plat::store_be16(sh + mod::hdr::repeat_length,
                             static_cast<std::uint16_t>(pick(4) ? 1 + pick(len + 1) : pick(3)));
        }
        s.data[static_cast<std::size_t>(n - 1)].resize(2u * words(s, n), byte());
        break;
    }
    case 7: { // a sample byte
        auto& b = s.data[pick(mod::samples)];
        if (!b.empty()) b[pick(static_cast<std::uint32_t>(b.size()))] = byte();
        break;
    }
    case 8: { // the tag
        static constexpr const char* tags[] = {"M.K.", "M!K!", "FLT4", "4CHN", "M&K!", "8CHN"};
        std::memcpy(h + mod::tag_offset, tags[pick(6)], mod::tag_size);
        if (pick(8) == 0) h[mod::tag_offset + pick(4)] = byte();
        break;
    }
    default: // a byte of the title or a name
        h[pick(2) ? pick(mod::title_size) : mod::sample_header_offset(1 + pick(31)) + pick(22)] =
            static_cast<u8>(pick(4) ? 32 + pick(95) : byte());
    }
    s.patterns.resize(named(h), pattern{});
}

} // namespace modmodel
