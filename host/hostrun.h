// The host's way to run a program: its command line, then each file named
// through the driver's sequence, one after the other or, for a program
// that allows it, a few at once; a program that writes no files shows
// each in turn.
#pragma once

#include "program.h"

namespace host {

// The status to end with.
int run(const drv::program& p, int argc, char** argv);

} // namespace host
