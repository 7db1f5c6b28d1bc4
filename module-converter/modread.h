// The seam between the input formats and the rest of the converter: the
// head every probe looks at, the table of formats, and the read that walks
// it. A new format is a probe and a decode in a file of its own and a row
// in the table (modread.cpp).
#pragma once

#include "song.h"

namespace kst {

// The probe reads this much once: a Soundtracker song's header and first
// pattern, or a MOD's header.
constexpr u32 probe_size = mod::st15_layout.pattern_offset + mod::pattern_bytes;
static_assert(probe_size >= mod::header_size);

// The first bytes of a file, read once: what the probes decide on and the
// decode reads its headers from.
struct head {
    std::array<u8, probe_size> b{};
    u32 n = 0; // bytes read: the file's size where it is shorter
    std::uint64_t file_size = 0;
};

// Reads the head of mod. False, with the refusal in rep, where it cannot.
bool read_head(plat::source& mod, head& h, report& rep);

// What a format's probe makes of a head.
enum class verdict : u8 {
    other,   // not this format: the next one is asked
    mine,    // this format reads it
    refused, // this format, refused: the refusal is in the report
};

// One input format: a cheap look at the head, then the reading of title,
// samples and orders and the scan of the cells into the song. False from
// the decode, with the refusal in s.rep, before anything is placed or
// written. A format known only to be refused has no decode.
struct input_format {
    const char* name;
    verdict (*probe)(const head& h, report& rep);
    bool (*decode)(plat::source& mod, const head& h, song& s);
};

// The formats in the order they are asked; the last takes a file no other
// claims.
extern const std::array<input_format, 5> input_formats;

// The first format whose probe takes the head, or null with the refusal
// (another format, a packed file, a multichannel tag, too short) in rep.
const input_format* probe(const head& h, report& rep);

// Head, probe, decode and placement, as the converter runs them. False,
// with the refusal in s.rep, when the song is refused; warnings found
// before a refusal stay in s.rep too.
bool read_mod(plat::source& mod, song& s);

// The formats' own parts.

// What a MOD's format tag says of its channel count: the count, or 0 when
// the tag is not one we know (modprobe.cpp).
int tag_channels(const u8 tag[4]);
verdict probe_tagged(const head& h, report& rep);   // a 4-channel tag we know
verdict probe_foreign(const head& h, report& rep);  // a packer's or another format's signature
verdict probe_669(const head& h, report& rep);      // a 669 song
verdict probe_untagged(const head& h, report& rep); // a MOD whose tag we do not know
bool decode_mod31(plat::source& mod, const head& h, song& s);

// The 15-sample Soundtracker song (st15.cpp).
verdict probe_st15(const head& h, report& rep);
bool decode_st15(plat::source& mod, const head& h, song& s);
// Which editor's effects the song's cells hold, and the song's tempo, from
// the song's own evidence; the decode calls it once the patterns are known.
bool find_edition(plat::source& mod, const head& h, song& s);

// The decode both layouts share (moddecode.cpp).
bool decode(plat::source& mod, const head& h, layout kind, song& s);

} // namespace kst
