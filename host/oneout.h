// The host's options for a program that writes one output only, or keeps
// a file already there: -c (standard output), -o FILE and -f.
#pragma once

#include "cli.h"

#include <optional>
#include <string>

namespace host {

// The name standard output goes by in what is said when it fails.
inline constexpr char stdout_name[] = "cannot write to standard output";

// Options that do not go together, or standard output that is a
// terminal: the status to end with.
std::optional<int> check_one_output(const drv::program& p, const command_line& cl);

// The words after an output's name that say it is kept: empty when it is
// replaced.
std::string kept_words(const drv::program& p, const command_line& cl);

} // namespace host
