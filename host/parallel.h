// The way through a call of a program that converts a few files at once
// (-j; kstconv, kst2mod): the driver's two parts of each file, the first on
// the calling thread in the order of the files, the second on a worker,
// with what each says and does as it would be with the files one after
// the other.
#pragma once

#include "cli.h"

namespace host {

// Every file of the call, a few at once; 0 when each was converted, else 1.
int parallel(const drv::program& p, const command_line& cl);

} // namespace host
