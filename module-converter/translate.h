#pragma once

#include "kst.h"

namespace kst {

// Periods of entries 1 to 60 (index 0 is entry 1), five octaves falling.
extern const std::array<u16, 60> periods;

// The entry of `periods` nearest to a period (1 to 60; on an exact tie the
// shorter period, as players read it), 0 for the period 0.
u8 nearest_entry(u16 period);

// The note a period gives: its nearest entry where that is one the module
// holds (12 to 48), else no_note.
u8 note_of(u16 period);

// One MOD cell as one module event. first_order is the MOD's first order
// entry: row 0 of that pattern carries the opening-row mark.
event translate_cell(const cell& c, u8 pattern, u8 row, u8 first_order);

} // namespace kst
