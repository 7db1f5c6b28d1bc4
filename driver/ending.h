// How one file of a call ended, and the one table of the words each end is
// said in and the status it gives, for every program on both systems.
// Freestanding.
#pragma once

#include "console.h"
#include "program.h"

#include <cstdint>
#include <string_view>

namespace drv {

// Each with its words, its status and how the summary counts it, in one
// table (ending.cpp) whose rows stand in this order.
enum class fault : std::uint8_t {
    none,
    not_found,    // the input could not be opened; reason says why
    is_folder,    // the input is a folder
    no_name,      // the input's name gives no output name
    is_itself,    // the output's name is the input's own file
    written_from, // an earlier file of the call wrote the output, from earlier
    refused,      // reason: the step's words, or why a read failed
    kept,         // the output is there already and kept, as its kept words say
    read_only,    // the output is marked read-only and kept
    not_written,  // reason; both: an older output held its room meanwhile;
                  // left_as, when not empty: the name the older output is left under
    old_left,     // written, but the older output could not be removed: it
                  // is left as left_as (reason)
    other_case,   // a file there, earlier, has the output's name in another
                  // case: on a FAT disk the two are one file
    untouched,    // -n: the output is there already and left as it is, as
                  // asked: no fault (status 0), said on standard output
};

struct ending {
    fault what = fault::none;
    std::string_view reason = {};
    std::string_view earlier = {}; // written_from: the input the output was written from;
                                   // other_case: the file there
    std::string_view kept = {};    // kept: the words after the output's name that say so
    std::string_view left_as = {}; // not_written, old_left: where the older output is left
    bool both = false;             // not_written
    bool warned = false;           // the step warned of the file, however it ended
};

// Says how the file input, whose output is target, ended; the status of
// the file: 0 when it ended well, else its fault's.
int tell(const program& p, plat::console& con, std::string_view input, std::string_view target,
         const ending& e);

} // namespace drv
