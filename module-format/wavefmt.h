// The WAVE file's layout, as the sample converter reads it: a RIFF header
// with the WAVE form, then chunks, each an id, a size and that many bytes
// padded to an even count. The canonical file has a 16-byte fmt chunk and
// the data chunk right behind it, so its samples start at byte 44. Every
// multi-byte field is little-endian. No I/O; freestanding.
#pragma once

#include <cstdint>

namespace wav {

using u16 = std::uint16_t;
using u32 = std::uint32_t;

// Four-letter ids, as the file spells them.
constexpr char riff_tag[] = "RIFF";
constexpr char wave_tag[] = "WAVE";
constexpr char fmt_tag[] = "fmt ";
constexpr char data_tag[] = "data";
constexpr u32 tag_size = 4;

// The RIFF header: "RIFF", the size of the rest, the form "WAVE".
constexpr u32 riff_offset = 0;
constexpr u32 form_offset = 8;
constexpr u32 riff_header_size = 12; // where the first chunk begins

// A chunk's header: its id, then its size.
constexpr u32 chunk_size_offset = 4;
constexpr u32 chunk_header_size = 8;

// The fmt chunk's fields, from the start of its bytes.
namespace fmt {
constexpr u32 tag = 0; // the format, one of format_ below
constexpr u32 channels = 2;
constexpr u32 rate = 4;
constexpr u32 byte_rate = 8;
constexpr u32 block_align = 12;
constexpr u32 bits = 14;
constexpr u32 size = 16; // the plain fmt chunk; others are longer
// The extensible form's subformat GUID begins with the format it holds.
constexpr u32 subformat = 24;
constexpr u32 subformat_end = subformat + 2;
constexpr u32 extensible_size = 40; // the longest fmt chunk read
} // namespace fmt

// The canonical header: the fmt chunk first, the data chunk behind it.
constexpr u32 fmt_offset = riff_header_size;
constexpr u32 fmt_fields_offset = fmt_offset + chunk_header_size;
constexpr u32 data_offset = fmt_fields_offset + fmt::size;
constexpr u32 data_size_offset = data_offset + chunk_size_offset;
constexpr u32 header_size = data_offset + chunk_header_size; // where the samples start
static_assert(fmt_fields_offset == 20 && data_offset == 36 && header_size == 44);

// Format tags, as the fmt chunk holds them.
constexpr u16 format_pcm = 1;
constexpr u16 format_float = 3;
constexpr u16 format_alaw = 6;
constexpr u16 format_mulaw = 7;
constexpr u16 format_extensible = 0xFFFE;

} // namespace wav
