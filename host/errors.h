#pragma once

#include <stdexcept>
#include <string>

namespace plat {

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

} // namespace plat
