// kstdump's JSON document of a module the walk accepted: the facts of the
// report and every track's events, line by line on a console, for the
// host and DOS alike. Freestanding, as the views are: each track is
// unpacked in turn.
#pragma once

#include "console.h"
#include "kstwalk.h"

namespace kstdump {

// The document of the file named file, its tracks unpacked from f. False,
// with why, when f now reads otherwise than the walk saw it.
bool json(plat::source& f, const kst::layout_of& m, std::string_view file, plat::console& out,
          kst::problem_at& why);

} // namespace kstdump
