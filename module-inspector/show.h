// What kstdump prints of a module that read_module accepted, as strings so
// that main alone writes to the terminal.
#pragma once

#include "kstread.h"

#include <string>

namespace kstdump {

// Header facts, instrument table, sample memory picture, track area.
std::string report(const module& m, const std::string& file);

// Every pattern as a 64-row, 4-channel grid, in pattern-number order.
std::string patterns(const module& m);

// The facts of report() and every track's events as one JSON document.
std::string json(const module& m);

// A note number as a tracker shows it: entry 13 of the period table (856) is
// C-1; "---" for none.
std::string note_name(u8 note);

} // namespace kstdump
