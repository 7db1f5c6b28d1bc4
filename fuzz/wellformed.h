// What a well-formed module is, written again apart from the walk in
// module-reader: the file read front to back as the format lays it out,
// and the first thing wrong named by its kind. The targets hold the walk to
// it both ways: it accepts what this calls well formed, and refuses the
// rest for the same first reason.
#pragma once

#include "kstfmt.h"
#include "kstwalk.h"
#include "memfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace wellformed {

using kst::u32;
using kst::u8;

enum class verdict : u8 {
    ok,
    not_module,
    ends_in_fixed,
    zero_byte,
    sample_count,
    ends_early,
    outside_memory,
    in_reserved,
    crosses_bank,
    loop_past_end,
    overlaps,
    channel_byte,
    pattern_byte,
    order_beyond,
    track_past_end,
    repeat_below_2,
    repeat_past_64,
    sample_above_31,
    sample_data_size,
};

inline const char* name(verdict v) {
    constexpr const char* names[] = {
        "well formed",      "not a module",   "ends in the fixed part",
        "zero byte",        "sample count",   "ends early",
        "outside memory",   "in reserved",    "crosses a bank",
        "loop past end",    "overlaps",       "channel byte",
        "pattern byte",     "order beyond",   "track past end",
        "repeat below 2",   "repeat past 64", "sample above 31",
        "sample data size",
    };
    return names[static_cast<int>(v)];
}

// The walk's refusal in the model's words; a read that failed has none.
inline verdict of(kst::fault f) {
    using kst::fault;
    switch (f) {
    case fault::not_module:
        return verdict::not_module;
    case fault::ends_in_fixed:
        return verdict::ends_in_fixed;
    case fault::zero_byte:
        return verdict::zero_byte;
    case fault::sample_count:
        return verdict::sample_count;
    case fault::ends_early:
        return verdict::ends_early;
    case fault::outside_memory:
        return verdict::outside_memory;
    case fault::in_reserved:
        return verdict::in_reserved;
    case fault::crosses_bank:
        return verdict::crosses_bank;
    case fault::loop_past_end:
        return verdict::loop_past_end;
    case fault::overlaps:
        return verdict::overlaps;
    case fault::channel_byte:
        return verdict::channel_byte;
    case fault::pattern_byte:
        return verdict::pattern_byte;
    case fault::order_beyond:
        return verdict::order_beyond;
    case fault::track_past_end:
        return verdict::track_past_end;
    case fault::repeat_below_2:
        return verdict::repeat_below_2;
    case fault::repeat_past_64:
        return verdict::repeat_past_64;
    case fault::sample_above_31:
        return verdict::sample_above_31;
    case fault::sample_data_size:
        return verdict::sample_data_size;
    case fault::read_failed:
        break;
    }
    return verdict::ok;
}

inline u32 le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// The first thing wrong with the n bytes at d, in the order a reader meets
// it: the fixed part, each record in turn (its place, then its loop, then
// the samples before it it overlaps), the channel and pattern bytes, the
// played orders, the tracks channel by channel, the sample data's size.
inline verdict check(const u8* d, std::size_t n) {
    constexpr u32 magic = 15, fixed = 2291, records = 49, record = 64;
    constexpr u32 bank = 0x40000, memory = 4 * bank, reserved = 32;
    if (n < magic || std::memcmp(d, "JOV_Kestro_V001", magic) != 0) return verdict::not_module;
    if (n < fixed) return verdict::ends_in_fixed;
    if (d[47] != 0) return verdict::zero_byte;
    if (d[48] != 31) return verdict::sample_count;
    u32 starts[32] = {}, ends[32] = {};
    std::uint64_t held = 0;
    for (u32 s = 1; s <= 31; ++s) {
        const u8* r = d + records + (s - 1) * record;
        const u32 loop_end = le32(r + 48), start = le32(r + 52), end = le32(r + 56);
        const bool looped = (r[61] & 8) != 0;
        if (start == 0 && end == 0) continue; // no place: no bytes
        if (end < start) return verdict::ends_early;
        if (start >= memory || end > memory) return verdict::outside_memory;
        if (start < reserved) return verdict::in_reserved;
        const u32 len = end - start;
        if (len != 0 && start / bank != (end - 1) / bank) return verdict::crosses_bank;
        if (looped && loop_end > len) return verdict::loop_past_end;
        for (u32 o = 1; o < s && len != 0; ++o)
            if (ends[o] > starts[o] && start < ends[o] && starts[o] < end) return verdict::overlaps;
        starts[s] = start;
        ends[s] = end;
        held += len;
    }
    if (d[2289] != 3) return verdict::channel_byte;
    const u32 maxpat = d[2290];
    if (maxpat > 63) return verdict::pattern_byte;
    for (u32 i = 0; i < 256 && d[2033 + i] != 0xFF; ++i)
        if (d[2033 + i] > maxpat) return verdict::order_beyond;
    std::size_t at = fixed;
    for (u32 t = 0; t < 4 * (maxpat + 1); ++t)
        for (u32 row = 0; row < 64;) {
            u32 count = 1;
            if (at < n && d[at] == 0xFC) {
                if (at + 1 >= n) return verdict::track_past_end;
                count = d[at + 1];
                if (count < 2) return verdict::repeat_below_2;
                if (row + count > 64) return verdict::repeat_past_64;
                at += 2;
            }
            if (at + 5 > n) return verdict::track_past_end;
            if (d[at + 1] > 31) return verdict::sample_above_31;
            at += 5;
            row += count;
        }
    if (n - at != held) return verdict::sample_data_size;
    return verdict::ok;
}

// The walk's answer on the module against the model's; what is wrong, or "".
inline std::string held_to(const u8* d, std::size_t n, bool walked, const kst::problem_at& why) {
    const verdict want = check(d, n);
    const verdict got = walked ? verdict::ok : of(why.what);
    if (!walked && why.what == kst::fault::read_failed) return "the walk's read failed";
    if (got == want) return "";
    return std::string("the walk says ") + name(got) + ", the model " + name(want);
}

// A module with one byte changed, in its header, its records, its orders
// or its track area: the walk takes it or refuses it as the model says.
inline std::string mutated_held(std::vector<u8> m, std::uint32_t seed) {
    std::minstd_rand g(seed | 1);
    const std::size_t tracks_end = std::min<std::size_t>(m.size(), kst::fixed_size + 4000);
    const std::size_t at = g() % 3 == 0 ? g() % kst::fixed_size : g() % tracks_end;
    m[at] = static_cast<u8>(g() % 4 == 0 ? m[at] ^ (1u << g() % 8) : g());
    plat::mem_source ms(m, "fuzz.KST");
    static kst::layout_of l;
    kst::problem_at why;
    const bool walked = kst::walk_module(ms, l, why);
    const std::string e = held_to(m.data(), m.size(), walked, why);
    return e.empty() ? e : "byte " + std::to_string(at) + " changed: " + e;
}

} // namespace wellformed
