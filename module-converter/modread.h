#pragma once

#include "kst.h"

namespace kst {

// What a MOD's format tag says of its channel count: the count, or 0 when
// the tag is not one we know.
int tag_channels(const u8 tag[4]);

// Reads title, sample headers and order list, places every sample in the
// card's memory and decides whether the song can be converted at all.
// Throws plat::refused, before anything is written, for a file the module
// cannot carry. Warnings for what is converted anyway go to song::warnings.
song read_mod(plat::source& mod);

} // namespace kst
