// The ProTracker MOD's layout, for the way there and the way back: the
// header of 1084 bytes (title, 31 sample headers, song length, restart
// byte, 128 order entries, format tag), then patterns of 64 rows of 4
// cells, then the sample bytes. Every multi-byte field is big-endian and
// counts words where it counts lengths. No I/O; freestanding.
#pragma once

#include <cstdint>

namespace mod {

using u8 = std::uint8_t;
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

constexpr u32 longest = 2 * 0xFFFF; // bytes: the length is a 16-bit count of words
// The restart byte players read as none: the song plays from the start again.
constexpr u8 no_restart = 127;
constexpr char tag_31[] = "M.K."; // 4 channels, 31 samples

} // namespace mod
