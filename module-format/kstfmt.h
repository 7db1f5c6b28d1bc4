// The module's layout, shared by the writer and the reader: offsets, the
// instrument record, the event and its codes, the packed track's marker and
// the facts of the card's sample memory. No I/O, and nothing beyond the
// freestanding library: the DOS build writes modules from the same facts.
#pragma once

#include "byteorder.h"
#include "songmarks.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kst {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr int channels = 4;
constexpr int rows = 64;
constexpr int samples = 31;
constexpr int max_patterns = 64; // pattern numbers 0 to 63

// The fixed part.
constexpr char magic[] = "JOV_Kestro_V001";
constexpr u32 magic_size = 15;
constexpr u32 text_size = 32;
constexpr u32 title_offset = magic_size;
constexpr u32 zero_offset = title_offset + text_size;
constexpr u32 count_offset = zero_offset + 1;
constexpr u32 records_offset = count_offset + 1;
constexpr u32 record_size = 64;
constexpr u32 orders_offset = 2033;
constexpr u32 order_count = 256;
constexpr u32 channel_offset = orders_offset + order_count;
constexpr u32 maxpat_offset = channel_offset + 1;
constexpr u32 fixed_size = 2291; // also where the track area begins
constexpr u8 end_of_song = 0xFF; // orders past the song's end
static_assert(sizeof magic - 1 == magic_size);
static_assert(records_offset + samples * record_size == orders_offset);
static_assert(maxpat_offset + 1 == fixed_size);

// The entries before the first 0xFF: what the tracker plays.
constexpr u32 song_length(const std::array<u8, order_count>& orders) {
    u32 n = 0;
    while (n < order_count && orders[n] != end_of_song) ++n;
    return n;
}

constexpr u32 record_offset(int n) { // n counts from 1, as samples do
    return records_offset + static_cast<u32>(n - 1) * record_size;
}

// Where the fields of an instrument record stand inside it.
namespace rec {
constexpr u32 name = 0;
constexpr u32 spaces = 32; // 12 spaces
constexpr u32 spaces_size = 12;
constexpr u32 loop_start = 44;
constexpr u32 loop_end = 48;
constexpr u32 start = 52;
constexpr u32 end = 56;
constexpr u32 volume = 60;
constexpr u32 flags = 61;
constexpr u32 reserved = 62;
static_assert(reserved + 2 == record_size);
} // namespace rec

constexpr u8 loop_on = 8;       // the record's loop flag
constexpr u8 volume_base = 166; // volumes 0 to 64 are stored as 166 to 230
constexpr u8 max_volume = 64;

using text = std::array<u8, text_size>;

// A text field without the spaces that pad it.
inline std::string_view unpadded(const text& t) {
    u32 n = text_size;
    while (n > 0 && t[n - 1] == ' ') --n;
    return {reinterpret_cast<const char*>(t.data()), n};
}

// One instrument record, its fields as the file holds them.
struct record {
    text name{};
    u32 loop_start = 0; // bytes from the sample's first byte
    u32 loop_end = 0;
    u32 start = 0; // place in the card's memory; 0 and 0 for none
    u32 end = 0;
    u8 volume = 0;     // volume_base + 0 to 64
    u8 loop_flags = 0; // loop_on
    u16 reserved = 0;
};

constexpr void store_record(u8* r, const record& x) {
    for (u32 i = 0; i < text_size; ++i) r[rec::name + i] = x.name[i];
    for (u32 i = 0; i < rec::spaces_size; ++i) r[rec::spaces + i] = ' ';
    plat::store_le32(r + rec::loop_start, x.loop_start);
    plat::store_le32(r + rec::loop_end, x.loop_end);
    plat::store_le32(r + rec::start, x.start);
    plat::store_le32(r + rec::end, x.end);
    r[rec::volume] = x.volume;
    r[rec::flags] = x.loop_flags;
    plat::store_le16(r + rec::reserved, x.reserved);
}

constexpr record load_record(const u8* r) {
    record x;
    for (u32 i = 0; i < text_size; ++i) x.name[i] = r[rec::name + i];
    x.loop_start = plat::load_le32(r + rec::loop_start);
    x.loop_end = plat::load_le32(r + rec::loop_end);
    x.start = plat::load_le32(r + rec::start);
    x.end = plat::load_le32(r + rec::end);
    x.volume = r[rec::volume];
    x.loop_flags = r[rec::flags];
    x.reserved = plat::load_le16(r + rec::reserved);
    return x;
}

// What tells one module's song from another's (-u, and a module of
// another song replaced): the title and the records' names in the first
// song_header bytes, and the placed samples' bytes, which end the file.
constexpr u32 song_header = orders_offset;
// Those bytes, as the records count them; no_sample_bytes for a header
// that is no module's, or a count the size cannot hold.
constexpr std::uint64_t no_sample_bytes = plat::no_song;
constexpr std::uint64_t sample_bytes(const u8* header, std::uint64_t size) {
    for (u32 i = 0; i < magic_size; ++i)
        if (header[i] != static_cast<u8>(magic[i])) return no_sample_bytes;
    if (header[count_offset] != samples) return no_sample_bytes;
    std::uint64_t n = 0;
    for (int k = 1; k <= samples; ++k) {
        const u8* r = header + record_offset(k);
        const u32 start = plat::load_le32(r + rec::start), end = plat::load_le32(r + rec::end);
        if (end < start) return no_sample_bytes;
        n += end - start;
    }
    return size < fixed_size || n > size - fixed_size ? no_sample_bytes : n;
}
constexpr plat::song_marks song_marks{.header = song_header,
                                      .title_at = title_offset,
                                      .title_size = text_size,
                                      .names_at = records_offset,
                                      .name_size = text_size,
                                      .name_stride = record_size,
                                      .names = samples,
                                      .samples = sample_bytes};

// The event: note (0 none, else 12 to 48), sample, two effects (low and
// high nibble) and their parameters.
struct event {
    u8 note = 0;
    u8 sample = 0;
    u8 effects = 0;
    u8 lowparam = 0;
    u8 highparam = 0;
    bool operator==(const event&) const = default;
};
constexpr u32 event_size = 5;
using track = std::array<event, rows>;

constexpr u8 no_note = 0;
constexpr u8 first_note = 12; // the notes a module holds
constexpr u8 last_note = 48;

// The period of each note number, entries 1 to 60 (index 0 is entry 1),
// five octaves falling; a module's notes are entries 12 to 48.
constexpr std::array<u16, 60> periods = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453, //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226, //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, //
    107,  101,  95,   90,   85,   80,   76,   72,   68,   64,   60,  57,
};
constexpr u8 max_sample = 31;

// Effect codes the module has beyond the MOD's own.
constexpr u8 porta_slide = 0xA3;   // tone portamento (low) and volume slide (high)
constexpr u8 vibrato_slide = 0xA4; // vibrato (low) and volume slide (high)
constexpr u8 opening_mark = 0xE0;  // second effect 0xE on the song's first row
constexpr u8 opening_param = 2;    // its highparam

// A packed track: plain events, and repeat items of the marker, a count of
// 2 to 64 and the event. No note is 0xFC, so the first byte tells them apart.
constexpr u8 repeat_marker = 0xFC;
constexpr u8 min_repeat = 2;
static_assert(last_note < repeat_marker);

// The card's sample memory: 1 MiB in four banks. The first bytes of bank 0
// are never given out, nor is the last byte of any bank.
constexpr u32 bank = 0x40000;
constexpr int banks = 4;
constexpr u32 memory_size = banks * bank;
constexpr u32 reserved = 32;
constexpr u32 first_cursor(int b) {
    return b == 0 ? reserved : 0;
}
// Bytes a bank offers to samples.
constexpr u32 bank_room(int b) {
    return bank - 1 - first_cursor(b);
}

// The largest module: its fixed part, 64 patterns of four tracks (a packed
// track is never longer than its 64 events), and samples that fill the
// card's memory.
constexpr u32 largest_module = fixed_size + 64 * 4 * rows * event_size + memory_size;

// Whether the n bytes b begin with the module's magic.
constexpr bool has_magic(const u8* b, std::size_t n) {
    if (n < magic_size) return false;
    for (u32 i = 0; i < magic_size; ++i)
        if (b[i] != static_cast<u8>(magic[i])) return false;
    return true;
}

} // namespace kst
