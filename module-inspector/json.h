// kstdump's JSON document of a module that read_module accepted, as a
// string that main writes. The host's alone: it holds every track at once.
#pragma once

#include "kstread.h"

#include <string>

namespace kstdump {

// The facts of the report and every track's events as one JSON document.
std::string json(const module& m);

} // namespace kstdump
