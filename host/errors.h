// What the host's files throw, and the one place it becomes a file's end.
#pragma once

#include "ending.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace host {

// An input the tools will not convert. The message is for the user: it says
// what is wrong with the file, in the user's words. I/O failures are
// std::system_error instead.
struct refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An output its owner keeps by marking it read-only.
struct read_only_file : refused {
    using refused::refused;
};

// The disk was full while the output was to replace an older file of its
// name, which holds its room until the new one is renamed over it.
struct full_while_replacing : std::system_error {
    using std::system_error::system_error;
};

// A read of an input failed after it was opened.
struct read_failed : std::system_error {
    using std::system_error::system_error;
};

// Inside a catch block: what the host's files threw, as an end of the
// driver's; reason keeps its words.
drv::ending caught(std::string& reason);

} // namespace host
