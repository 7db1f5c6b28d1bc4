// How one file of a call ended, and the one table of the words each end is
// said in and the status it gives, for every program on both systems.
// Freestanding.
#pragma once

#include "console.h"
#include "program.h"

#include <cstdint>
#include <string_view>

namespace drv {

enum class fault : std::uint8_t {
    none,
    not_found,    // the input could not be opened; reason says why
    is_folder,    // the input is a folder
    no_name,      // the input's name gives no output name
    is_itself,    // the output's name is the input's own file
    written_from, // other: the input an earlier file of the call wrote the output from
    refused,      // reason: the step's words, or why a read failed
    kept,         // other: the words after the output's name that say it is kept
    read_only,    // the output is marked read-only and kept
    not_written,  // reason; both: an older output held its room meanwhile;
                  // other, when not empty: the name the older output is left under
    old_left,     // written, but the older output could not be removed: it
                  // is left as other (reason)
};

struct ending {
    constexpr ending(fault w = fault::none, std::string_view r = {}, std::string_view o = {},
                     bool b = false)
        : what(w), reason(r), other(o), both(b) {}
    fault what;
    std::string_view reason;
    std::string_view other;
    bool both;
    bool warned = false; // the step warned of the file, however it ended
};

// Says how the file input, whose output is target, ended; the status of
// the file: 0 when it was converted, else 1.
int tell(const program& p, console& con, std::string_view input, std::string_view target,
         const ending& e);

} // namespace drv
