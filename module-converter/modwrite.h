#pragma once

#include "kst.h"

namespace kst {

// The fixed part: magic, title, counts, 31 instrument records, orders,
// channel and pattern byte. Leaves out.pos at fixed_size.
void write_fixed(const song& s, outpos& out);

// Copies the sample bytes behind the last pattern in 4096-byte blocks and a
// remainder; bytes the MOD lacks are written as zeros.
void copy_samples(const song& s, plat::source& mod, outpos& out);

// The whole module: fixed part, track area, sample data.
void write_module(const song& s, plat::source& mod, plat::sink& out);

} // namespace kst
