#pragma once

#include "song.h"

namespace kst {

// The fixed part: magic, title, counts, 31 instrument records, orders,
// channel and pattern byte. Leaves out.pos at fixed_size.
void write_fixed(const song& s, outpos& out);

// The bytes of every sample that got a place, in record order, each from
// its offset in the MOD; bytes past the MOD's end are written as zeros.
// False, with the MOD offset in short_at, where a read gave less than the
// MOD held when it was opened.
bool copy_samples(const song& s, plat::source& mod, outpos& out, std::uint64_t& short_at);

// The whole module: fixed part, track area, sample data. False, with the
// refusal in s.rep, where the MOD could not be read.
bool write_module(song& s, plat::source& mod, plat::sink& out);

} // namespace kst
