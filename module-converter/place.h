#pragma once

#include "song.h"

namespace kst {

// Cursors of the card's four banks: the offset within each bank of its first
// free byte, or `bank` once the bank is closed. A bank closes with the room
// it still had, which the user is told of when a later sample gets no place.
struct bank_cursors {
    std::array<u32, banks> at{first_cursor(0), first_cursor(1), first_cursor(2), first_cursor(3)};
    std::array<u32, banks> closed_with{};

    // The most room any closed bank was left with, and that bank.
    u32 largest_closed(int& which) const;
};

// Gives the sample its start and end position in the lowest open bank that
// has room, closing the open banks below it that lacked room. Returns false,
// and leaves the sample unplaced, when no bank has room.
bool place(bank_cursors& cursors, sample& s);

// Gives every sample of the song its place in the card's memory and counts
// the sample data the module will hold.
void place_samples(song& s);

} // namespace kst
