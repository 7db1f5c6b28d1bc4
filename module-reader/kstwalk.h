// Walks a module once and checks it on the way: every offset is tested
// before it is read, and the first thing that is wrong ends the walk with
// its file offset. Nothing here trusts the file or writes anything. The
// walk keeps where each track begins, so a reader unpacks any pattern's
// tracks later in fixed memory. Freestanding, as the DOS build needs: no
// exceptions, no heap, problems as values.
#pragma once

#include "fixedtext.h"
#include "kstfmt.h"
#include "positioned.h"

#include <array>
#include <cstdint>

namespace kst {

// What is wrong with a module; the numbers are those its message names.
enum class fault : u8 {
    not_module,       // it does not begin with the magic
    ends_in_fixed,    // a: bytes there
    zero_byte,        // a: the byte
    sample_count,     // a: the count
    ends_early,       // a: sample, b: start, c: end
    outside_memory,   // a: sample, b: start, c: end
    in_reserved,      // a: sample, b: start
    crosses_bank,     // a: sample, b: start, c: end
    loop_past_end,    // a: sample, b: loop end, c: length
    overlaps,         // a: sample, b: start, c: end; d: the other, e: start, f: end
    channel_byte,     // a: the byte
    pattern_byte,     // a: the byte
    order_beyond,     // a: order entry, b: pattern, c: maxpat
    track_past_end,   // a: channel, b: pattern
    repeat_below_2,   // a: channel, b: pattern, c: row, d: count
    repeat_past_64,   // a: channel, b: pattern, c: row, d: count
    sample_above_31,  // a: channel, b: pattern, c: row, d: sample
    sample_data_size, // a: bytes there, b: bytes the placed samples take
    read_failed,      // the source gave less than it holds
};

struct problem_at {
    fault what{};
    std::uint64_t offset = 0;
    std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

// A sample that got no place has start and end 0; no placed sample can
// start at 0, since the first bytes of bank 0 are reserved.
constexpr bool placed(const record& r) {
    return r.start != 0 || r.end != 0;
}
constexpr u32 length(const record& r) { // placed samples only
    return r.end - r.start;
}
constexpr bool looped(const record& r) {
    return (r.loop_flags & loop_on) != 0;
}

// Everything the walk found in a module it accepted.
struct layout_of {
    std::uint64_t file_size = 0;
    text title{};
    std::array<record, samples> records{}; // samples 1 to 31
    std::array<u8, order_count> orders{};
    u8 maxpat = 0;
    // The first byte of each track, by channel and pattern.
    std::array<std::array<u32, max_patterns>, channels> track_at{};
    std::uint64_t sample_data_offset = 0; // just past the track area
    std::uint64_t sample_data_size = 0;

    const record& sample(int n) const { // n counts from 1, as samples do
        return records[static_cast<std::size_t>(n - 1)];
    }
    int patterns() const { return maxpat + 1; }
    u32 song_length() const { return kst::song_length(orders); }
    // Row 0 of the pattern the first order plays, where the song starts and
    // the opening-row mark stands; a song of no orders has no such row.
    bool opening_row(int p, int r) const { return r == 0 && p == orders[0]; }
    std::uint64_t track_area_size() const { return sample_data_offset - fixed_size; }
};

// Walks the whole module in f. False with the first problem in why.
bool walk_module(plat::source& f, layout_of& m, problem_at& why);

// Unpacks the track of channel c and pattern p from a walked module.
// False only when the source now reads otherwise than the walk saw it.
bool unpack_track(plat::source& f, const layout_of& m, int c, int p, track& t, problem_at& why);

// The sample bytes the placed samples account for, which is the whole
// sample data: samples that got no place leave their bytes out.
std::uint64_t placed_bytes(const layout_of& m);

// The message for a problem, as kstdump and kst2mod both say it.
using message = plat::fixed_text<200>;
void describe(const problem_at& p, message& out);

// "malformed at offset N: " and the message: how a program that refuses
// the module says it.
void describe_malformed(const problem_at& p, message& out);

// Why the walk refused the file f, in the words kstdump and kst2mod both
// say: a file of another kind by its name ("it is a MOD; kstconv converts
// it", "it is a gzip file; unpack it first"), any other as malformed.
void describe_refusal(plat::source& f, const problem_at& p, message& out);

} // namespace kst
