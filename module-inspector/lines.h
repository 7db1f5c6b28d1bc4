// The line the views build in hand, shared by the report, the grid and the
// JSON document, so that the DOS program holds one buffer of it; each line
// is written whole, as DOS ends it as its own.
#pragma once

#include "console.h"
#include "fixedtext.h"
#include "kstfmt.h"
#include "perworker.h"

#include <cstddef>

namespace kstdump::lines {

// The longest line: a track's 64 events in JSON, "[255, 255, 255, 255, 255]"
// each, with a ", " between.
constexpr std::size_t longest = 64 + kst::rows * 27;
// The track's rows as a MOD holds them, on a line of their own:
// "[15, 255, false]" each.
static_assert(longest >= 32 + kst::rows * 18);

using line = plat::fixed_text<longest>;

// Not on the DOS program's 8 KiB stack.
extern KST_PER_WORKER constinit line ln;

// The line in hand, and a new one.
void put_line(plat::console& out);

} // namespace kstdump::lines
