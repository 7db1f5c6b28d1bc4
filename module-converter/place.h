#pragma once

#include "kst.h"

namespace kst {

// Cursors of the card's four banks: the offset within each bank of its first
// free byte, or `bank` once the bank is closed.
struct bank_cursors {
    std::array<u32, banks> at{reserved, 0, 0, 0};
};

// Gives the sample its start and end position in the lowest open bank that
// has room, closing the open banks below it that lacked room. Returns false,
// and leaves the sample unplaced, when no bank has room.
bool place(bank_cursors& cursors, sample& s);

} // namespace kst
