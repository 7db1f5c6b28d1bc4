// The host system under the driver for a program that shows files and
// writes none (kstdump): each file's text held until it is shown whole, as
// a file that turns out malformed shows nothing, and the JSON documents of
// several files made one array.
#pragma once

#include "cli.h"

namespace host {

// Every file of the call shown in turn; 0 when each was shown, else 1, and
// 2 for two options that do not go together.
int show_each(const drv::program& p, const command_line& cl);

} // namespace host
