// Records shared by the module converter's steps: the song as read, what
// it reports, and the positioned write. The steps build for DOS too, so
// nothing here throws, allocates or needs the hosted library: a refusal or
// a warning is a code with its numbers, which each program's driver turns
// into its message.
#pragma once

#include "byteorder.h"
#include "kstfmt.h"
#include "modfmt.h"
#include "positioned.h"

#include <array>
#include <cstdint>

namespace kst {

// The layout a song was read from, as its format's decode sets it.
enum class layout : u8 {
    mod31, // a 4-channel, 31-sample MOD (known tag, or none we know)
    st15,  // a 15-sample Soundtracker song: no tag, header of 600 bytes
};

constexpr const mod::layout_info& info(layout l) {
    return l == layout::st15 ? mod::st15_layout : mod::mod31_layout;
}

// Everything the converter refuses or warns about.
enum class code : u8 {
    // Refusals: nothing is written.
    too_short,        // a: file size
    multichannel,     // tag; a: channels
    other_format,     // a: the format's entry in kind::rows
    not_mod,          // no tag we know, and headers no MOD has
    packed,           // a: the packer's entry in packed::magics
    pattern_above_63, // a: pattern
    ends_in_patterns, // a: file size, b: patterns, c: bytes they need
    read_failed,      // a: offset
    // Warnings: the conversion goes on.
    unknown_tag,       // tag
    volume_held,       // a: sample, b: the MOD's volume
    finetune,          // a: bit n set for each sample n with a finetune
    notes_dropped,     // a: count; first at b: pattern, c: row, d: channel, e: period
    jumps_dropped,     // position jumps; a: count; first at b: pattern, c: row, d: channel;
                       // e: the tunes the order list holds
    portas_dropped,    // tone portamentos with parameter 0; as jumps_dropped
    unplaced,          // a: sample
    unplaced_closed,   // a: sample, b: bank, c: room it closed with
    sample_data_short, // a: bytes zero-filled, b: bytes the placed samples take
    hidden_patterns,   // a: highest pattern named, b: patterns read
    restart_dropped,   // a: restart entry, b: song length
    control_bytes,     // a: count
    tempo_lost,        // a: tempo byte, b: beats a minute
    auto_slides,       // a: count; first at b: pattern, c: row, d: channel
    retune_kept,       // a: bit n set for each sample n whose loop is too short to retune
    retune_too_long,   // a: bit n set for each sample n that would grow past a MOD's sample
    retune_unplaces,   // a: bit n for each sample n kept lest b, the first, lose its place
    retune_e5,         // a: bit n for each sample n kept for its E5x; the first at b, c, d
    retune_e5_many,    // a: bit n for each sample n an E5x past e5_cells plays; as retune_e5
    volumes_held,      // set-volume effects above 64; as auto_slides
    // Notes: said, but no warning.
    edition,       // a: the song's edition bits
    loop_zero,     // a: bit n set for each sample n whose repeat length is 0
    tempo_rounded, // a: the song's tempo in hundredths of a beat a minute, b: the one held
};

struct problem {
    code what{};
    u32 a = 0, b = 0, c = 0, d = 0, e = 0;
    std::array<u8, 4> tag{};
};

constexpr bool is_refusal(code c) {
    return c <= code::read_failed;
}

constexpr bool is_note(code c) {
    return c >= code::edition;
}

// Warnings in the order found, then at most one refusal, which ends the
// conversion before anything is written.
struct report {
    // A volume and a place warning per sample; every other code once.
    static constexpr int capacity = 2 * samples + 20;
    std::array<problem, capacity> warnings{};
    int count = 0;
    problem refusal{};
    bool refused = false;

    void warn(const problem& p) {
        if (count < capacity) warnings[static_cast<std::size_t>(count++)] = p;
    }
    bool refuse(const problem& p) {
        refusal = p;
        refused = true;
        return false;
    }
};

// One entry of `sampinfo`, the per-sample record: the module's instrument
// record, as it will be written, and what the converter knows besides.
struct sample : record {
    u32 length = 0; // bytes the module holds; 64 KiB and more keep their true length
    bool placed = false;
    // Where the bytes come from: the sample's first byte in the MOD, and
    // how many of its bytes the module leaves out in front.
    u32 mod_offset = 0;
    u32 skip = 0;
    std::int8_t finetune = 0; // eighths of a semitone
    // --retune: the MOD's bytes and loop the module's are computed from;
    // from_length 0 for a sample copied as it stands.
    u32 from_length = 0, from_loop_start = 0, from_loop_end = 0;
};

// How the editor of a 15-sample song meant its effects, as st15.cpp finds
// it from the song's own evidence: bits of `song::edition`, 0 for a MOD.
namespace edition {
constexpr u8 ust = 1;        // Ultimate Soundtracker: 1 arpeggio, 2 pitch bend, no others
constexpr u8 st = 2;         // a later Soundtracker: C and F take fewer bits
constexpr u8 d_slide = 4;    // D is a volume slide, not a pattern break
constexpr u8 auto_slide = 8; // E is a volume slide that goes on by itself
} // namespace edition

// The bytes of the MOD a sample's module bytes come from.
constexpr u32 source_length(const sample& si) {
    return si.from_length != 0 ? si.from_length : si.length;
}

// --retune: the set-finetune effects (E5x) the song plays, in the order of
// their places, and the parameter each is rewritten to, 0 where it stays.
// A song plays a few, if any: past e5_cells, the samples the others play
// keep their bytes.
constexpr int e5_cells = 256;
struct e5_list {
    std::array<u16, e5_cells> at{}; // pattern * 256 + row * 4 + channel
    std::array<u8, e5_cells> param{};
    int count = 0;
};

// Everything the converter knows of a song before it writes a byte.
struct song {
    layout kind = layout::mod31;
    std::uint64_t file_size = 0;
    text title{};
    std::array<sample, samples + 1> sampinfo{}; // entries 1 to 31
    std::array<u8, order_count> orders{};       // as the module stores them
    u8 first_order = 0;                         // the MOD's first entry
    u8 maxpat = 0;
    u32 patterns = 0;    // MOD offset of pattern 0
    u32 sample_data = 0; // MOD offset of the sample bytes
    u32 total = 0;       // bytes of sample data the module holds
    u32 missing = 0;     // of those, bytes the MOD lacks; written as zeros
    u8 edition = 0;
    // The song's tempo as a set-speed effect on the opening row, in channel
    // tempo_channel; 0 for none.
    u8 tempo = 0;
    u8 tempo_channel = 0;
    bool retune = false; // --retune: finetuned samples are resampled
    e5_list e5;
    report rep;
};

// Positioned write: the field goes to the output position, which then
// advances by the field's size.
struct outpos {
    plat::sink& f;
    std::uint64_t pos = 0;
    void put(plat::cbytes field) {
        f.write_at(pos, field);
        pos += field.size();
    }
    void put8(u8 v) { put(plat::cbytes(&v, 1)); }
};

} // namespace kst
