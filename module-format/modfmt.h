// The ProTracker MOD's layout, for the way there and the way back: the
// header of 1084 bytes (title, 31 sample headers, song length, restart
// byte, 128 order entries, format tag), then patterns of 64 rows of 4
// cells, then the sample bytes. Every multi-byte field is big-endian and
// counts words where it counts lengths. No I/O; freestanding.
#pragma once

#include "songmarks.h"

#include <cstdint>

namespace mod {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

constexpr u32 title_size = 20;
constexpr u32 name_size = 22;
constexpr int samples = 31;
constexpr u32 headers_offset = 20; // sample header 1
constexpr u32 sample_header_size = 30;
constexpr u32 songlen_offset = 950;
constexpr u32 restart_offset = 951;
constexpr u32 orders_offset = 952;
constexpr u32 order_count = 128;
constexpr u32 tag_offset = 1080;
constexpr u32 tag_size = 4;
constexpr u32 header_size = 1084; // where pattern 0 begins
constexpr u32 pattern_bytes = 1024;
constexpr u32 row_bytes = 16;
constexpr u32 cell_size = 4;
static_assert(headers_offset + samples * sample_header_size == songlen_offset);
static_assert(songlen_offset + 1 == restart_offset && restart_offset + 1 == orders_offset);
static_assert(orders_offset + order_count == tag_offset);
static_assert(tag_offset + tag_size == header_size);
static_assert(64 * row_bytes == pattern_bytes && 4 * cell_size == row_bytes);

constexpr u32 sample_header_offset(int n) { // n counts from 1, as samples do
    return headers_offset + static_cast<u32>(n - 1) * sample_header_size;
}

// Where the fields of a sample header stand inside it.
namespace hdr {
constexpr u32 name = 0;
constexpr u32 length = 22;        // words
constexpr u32 finetune = 24;      // low nibble, signed eighths of a semitone
constexpr u32 volume = 25;        // 0 to 64
constexpr u32 repeat = 26;        // words from the sample's start (bytes in a 15-sample song)
constexpr u32 repeat_length = 28; // words; 1 is no loop
} // namespace hdr

// What tells one MOD's song from another's (-u, and a MOD of another song
// replaced): the title and the sample names in the sample headers, and the
// samples' bytes, which end the file; no_sample_bytes where the size cannot
// hold what the headers count.
constexpr u32 song_header = songlen_offset;
constexpr std::uint64_t no_sample_bytes = plat::no_song;
constexpr std::uint64_t sample_bytes(const u8* header, std::uint64_t size) {
    std::uint64_t n = 0;
    for (int k = 1; k <= samples; ++k) {
        const u8* h = header + sample_header_offset(k) + hdr::length;
        n += 2u * static_cast<u32>(h[0] << 8 | h[1]);
    }
    return size < header_size || n > size - header_size ? no_sample_bytes : n;
}
constexpr plat::song_marks song_marks{.header = song_header,
                                      .title_at = 0,
                                      .title_size = title_size,
                                      .names_at = headers_offset + hdr::name,
                                      .name_size = name_size,
                                      .name_stride = sample_header_size,
                                      .names = samples,
                                      .samples = sample_bytes};

// Where a layout keeps its fields: the 31-sample MOD, and the 15-sample
// Soundtracker song before it, whose header ends after 15 sample headers
// with no tag.
struct layout_info {
    int samples;
    u32 songlen_offset;
    u32 restart_offset; // the restart byte; Soundtracker kept the tempo there
    u32 order_offset;
    u32 pattern_offset; // the header's size
};
constexpr layout_info mod31_layout{samples, songlen_offset, restart_offset, orders_offset,
                                   header_size};
constexpr layout_info st15_layout{15, 470, 471, 472, 600};
static_assert(st15_layout.songlen_offset == headers_offset + 15 * sample_header_size);
static_assert(st15_layout.songlen_offset + 1 == st15_layout.restart_offset &&
              st15_layout.restart_offset + 1 == st15_layout.order_offset);
static_assert(st15_layout.order_offset + order_count == st15_layout.pattern_offset);

// A 15-sample song has no tag: a file is taken for one only when every field
// of its header is one a Soundtracker wrote, within these margins.
namespace st15 {
// Titles and names are printable ASCII or 0, but rips in the wild carry
// stray bytes; other formats carry far more. The limits are those MOD
// players found to keep real songs (ata.mod has many such bytes) and still
// turn other files away.
constexpr int most_bad_title = 5;
constexpr int most_bad_text = 48; // title and 15 names together
// The byte behind the song length held the tempo, which Soundtracker's
// editor kept to 1 to 220 (explora3-death.mod has 0).
constexpr u8 most_tempo = 220;
// No Soundtracker wrote a sample above 32 KiB: 32768 words is twice that.
constexpr u32 most_words = 32768;
// A cell's top nibble is the sample number's high bits, which 15 samples do
// not have; in the first pattern a few may be noise, more are another format
// (MOD players allow 512 in all 64 patterns, 16 for one with a margin).
constexpr int most_high_nibbles = 16;
// The tempo byte that sets no tempo of its own.
constexpr u8 plain_tempo = 120;
// Ultimate Soundtracker's longest sample, in bytes.
constexpr u32 longest_ust = 9999;
// D cells beyond one a pattern that still read as breaks.
constexpr u32 most_breaks = 32;
} // namespace st15

constexpr u32 longest = 2 * 0xFFFF; // bytes: the length is a 16-bit count of words
// The restart byte players read as none: the song plays from the start again.
constexpr u8 no_restart = 127;
constexpr char tag_31[] = "M.K."; // 4 channels, 31 samples

// The effect a cell names in its low nibble of byte 2; its parameter is
// byte 3.
namespace fx {
constexpr u8 arpeggio = 0x0;
constexpr u8 slide_up = 0x1;
constexpr u8 slide_down = 0x2;
constexpr u8 tone_porta = 0x3; // parameter 0 goes on with the last speed
constexpr u8 vibrato = 0x4;
constexpr u8 porta_slide = 0x5;   // tone portamento on, the parameter a volume slide
constexpr u8 vibrato_slide = 0x6; // vibrato on, likewise
constexpr u8 tremolo = 0x7;
constexpr u8 panning = 0x8;
constexpr u8 sample_offset = 0x9;
constexpr u8 volume_slide = 0xA;
constexpr u8 position_jump = 0xB;
constexpr u8 set_volume = 0xC; // 0 to 64
constexpr u8 pattern_break = 0xD;
constexpr u8 extended = 0xE; // the parameter's high nibble picks the command
constexpr u8 set_speed = 0xF;
} // namespace fx

// A cell's fields. Its 4 bytes hold the sample number's high nibble and the
// 12-bit period, then the sample number's low nibble and the effect, then
// the parameter.
struct cell {
    u8 sample = 0;  // 0 to 255 as stored; a 31-sample song uses 5 bits
    u16 period = 0; // 0 to 0xFFF; 0 for no note
    u8 effect = 0;  // 0 to 0xF
    u8 param = 0;
    constexpr bool operator==(const cell&) const = default;
};

constexpr cell load_cell(const u8* b) {
    return {static_cast<u8>((b[0] & 0xF0) | b[2] >> 4), static_cast<u16>((b[0] & 0x0F) << 8 | b[1]),
            static_cast<u8>(b[2] & 0x0F), b[3]};
}

// Bits beyond a field's width are dropped.
constexpr void store_cell(u8* b, const cell& c) {
    b[0] = static_cast<u8>((c.sample & 0xF0) | (c.period >> 8 & 0x0F));
    b[1] = static_cast<u8>(c.period);
    b[2] = static_cast<u8>((c.sample & 0x0F) << 4 | (c.effect & 0x0F));
    b[3] = c.param;
}

// Format tags that name a MOD's channel count where it is not "nCHN",
// "nnCH" or "nnCN" (decoded in tag_channels). "NSMS", "LARD" and "PATT"
// stand in 4-channel songs of a few other trackers.
struct tag_info {
    char tag[5];
    int channels;
};
inline constexpr tag_info tags[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FEST", 4}, {"N.T.", 4}, {"FLT4", 4}, {"EXO4", 4},
    {"TDZ4", 4}, {"NSMS", 4}, {"LARD", 4}, {"PATT", 4}, {"FLT8", 8}, {"CD61", 6}, {"CD81", 8},
    {"FA06", 6}, {"FA08", 8}, {"OKTA", 8}, {"OCTA", 8}, {"TDZ1", 1}, {"TDZ2", 2}, {"TDZ3", 3},
};

// What a format tag says of the channel count: the count, or 0 when the
// tag is not one we know.
constexpr int tag_channels(const u8 tag[4]) {
    auto digit = [](u8 c) { return c >= '0' && c <= '9'; };
    for (const auto& t : tags) {
        int i = 0;
        while (i < 4 && tag[i] == static_cast<u8>(t.tag[i])) ++i;
        if (i == 4) return t.channels;
    }
    if (tag[0] >= '1' && tag[0] <= '9' && tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N')
        return tag[0] - '0';
    if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N'))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    return 0;
}

} // namespace mod
