#pragma once

#include "song.h"

namespace kst {

// What a MOD's format tag says of its channel count: the count, or 0 when
// the tag is not one we know.
int tag_channels(const u8 tag[4]);

// The first bytes of a file, read once: what the probe decides on and the
// decode reads its headers from.
struct head {
    std::array<u8, probe_size> b{};
    u32 n = 0; // bytes read: the file's size where it is shorter
    std::uint64_t file_size = 0;
};

// Reads the head of mod. False, with the refusal in rep, where it cannot.
bool read_head(plat::source& mod, head& h, report& rep);

// Decides what the file is: a layout the converter reads, or false with the
// refusal (another format, a multichannel tag, too short) in rep.
bool probe(const head& h, layout& kind, report& rep);

// Reads title, sample headers and order list for the layout, scans the
// patterns for the notes and effects the module cannot hold, and decides
// whether the song fits the module. False, with the refusal in s.rep,
// before anything is placed or written.
bool decode(plat::source& mod, const head& h, layout kind, song& s);

// Gives every sample its place in the card's memory and counts the sample
// data the module will hold.
void place_samples(song& s);

// The three steps in order, as the converter runs them. False, with the
// refusal in s.rep, when the song is refused; warnings found before a
// refusal stay in s.rep too.
bool read_mod(plat::source& mod, song& s);

} // namespace kst
