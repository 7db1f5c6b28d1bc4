#pragma once

#include "song.h"

namespace kst {

// Writes the 64 events as a packed track: runs of equal neighbours become
// one repeat item (marker, the run's total count, the event).
void pack_track(const track& t, outpos& out);

// Writes the track area: channel by channel, and within a channel pattern 0
// to maxpat, each column of 64 cells read, translated and packed. Pattern 0
// stands at patterns in the MOD. A 15-sample song's cells are read as its
// edition meant them, and its tempo, where not 0, is a set-speed effect on
// the opening row in channel tempo_channel. Where e5 is not null, a MOD's
// cell that e5 (song::e5) gives a parameter other than 0 takes it.
// False where a pattern could not be read.
bool write_tracks(plat::source& mod, outpos& out, u32 patterns, u8 first_order, u8 maxpat,
                  u8 edition = 0, u8 tempo = 0, u8 tempo_channel = 0, const e5_list* e5 = nullptr);

} // namespace kst
