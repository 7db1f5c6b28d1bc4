// One MOD into its module, the same step on every build: the song read and
// its warnings said, then the module written and put in place, or the
// reason it was not.
#pragma once

#include "messages.h"
#include "output.h"

namespace kst {

// One conversion's state: the song, and the words of what is said of it.
struct conversion {
    song s;
    line words;
};

// Converts the MOD in mod into out, with its finetuned samples resampled
// where retune is set. A refusal's words are in c.words.
plat::outcome convert_mod(plat::source& mod, conversion& c, plat::output& out, plat::voice& v,
                          bool retune = false);

} // namespace kst
