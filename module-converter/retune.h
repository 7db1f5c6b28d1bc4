// --retune: a finetuned sample's bytes resampled so that it plays in tune
// at the module's periods, which have no finetune. Host only: the DOS
// program's segment has no room for the resampler.
#pragma once

#include "song.h"

namespace kst {

// Gives each finetuned sample of s its retuned length and loop, to be
// computed when it is written; a sample whose loop cannot be held within 3
// cents stays as it is, with a warning. The finetune warning then names
// only the samples left off pitch. Runs before the placement.
void retune_samples(song& s);

// Writes the retuned bytes of si, computed from the MOD's. False, with the
// MOD offset in short_at, where the MOD now holds less than it did.
bool write_retuned(const sample& si, plat::source& mod, outpos& out, std::uint64_t& short_at);

} // namespace kst
