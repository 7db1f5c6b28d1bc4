#pragma once

#include "kst.h"

namespace kst {

// Periods of entries 1 to 60 (index 0 is entry 1), five octaves falling.
extern const std::array<u16, 60> periods;
constexpr int first_note = 12; // entries 12 to 48 take part in the lookup
constexpr int last_note = 48;

// The note number of a period, 0 when no searched entry equals it.
u8 note_of(u16 period);

// One MOD cell as one module event. first_order is the MOD's first order
// entry: row 0 of that pattern carries the opening-row mark.
event translate_cell(const cell& c, u8 pattern, u8 row, u8 first_order);

} // namespace kst
