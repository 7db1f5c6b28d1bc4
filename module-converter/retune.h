// --retune: a finetuned sample's bytes resampled so that it plays in tune
// at the module's periods, which have no finetune. Host only: the DOS
// program's segment has no room for the resampler.
#pragma once

#include "song.h"

namespace kst {

// Gives each finetuned sample of s its retuned length and loop, to be
// computed when it is written, and each E5x that plays one the finetune
// that keeps its notes where they were (song::e5). A sample whose loop
// cannot be held within 3 cents, whose E5x cannot be rewritten, or whose
// new length would cost a sample its place or pass a MOD's stays as it
// is, with a warning. The finetune warning then names only the samples
// left off pitch. Runs before the placement; false, with the refusal in
// s.rep, where a pattern cannot be read.
bool retune_samples(plat::source& mod, song& s);

// Writes the retuned bytes of si, computed from the MOD's. False, with the
// MOD offset in short_at, where the MOD now holds less than it did.
bool write_retuned(const sample& si, plat::source& mod, outpos& out, std::uint64_t& short_at);

} // namespace kst
