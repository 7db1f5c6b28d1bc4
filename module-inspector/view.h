// What kstdump shows of a module the walk accepted: the report with the
// picture of the card's memory, and every pattern as a grid, line by line
// on a console. Freestanding, as the DOS build needs: each line is built in
// a fixed buffer, and the grid unpacks one pattern's tracks at a time.
#pragma once

#include "console.h"
#include "eventcell.h"
#include "kstwalk.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kstdump {

using kst::u32;
using kst::u8;

// The bank a placed sample lies in.
constexpr int bank_of(const kst::record& r) {
    return static_cast<int>(r.start / kst::bank);
}

struct bank_use {
    u32 used = 0; // bytes of the placed samples in this bank
    u32 room = 0;
};
std::array<bank_use, kst::banks> memory_use(const kst::layout_of& m);

// A note number as a tracker shows it: entry 13 of the period table (856) is
// C-1; "---" for none.
std::string_view note_name(u8 note);

// unpacked / packed in tenths, as "%.1f" prints the quotient's double:
// rounded to the nearest, and a tie the way the double lies from it.
// unpacked is below 2^26.
u32 tenths(u32 unpacked, u32 packed);

// Header facts, instrument table, sample memory picture, track area.
void report(const kst::layout_of& m, std::string_view file, plat::console& out);

// Every pattern as a 64-row, 4-channel grid, in pattern-number order, its
// tracks unpacked from f. False, with why, when f now reads otherwise than
// the walk saw it.
bool patterns(plat::source& f, const kst::layout_of& m, plat::console& out, kst::problem_at& why);

} // namespace kstdump
