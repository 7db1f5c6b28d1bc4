// The buffers of the positioned files, made once per call and per thread:
// a call of thousands of files makes each size once, not once a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

// A buffer of n bytes, a spare one where there is one.
std::unique_ptr<std::uint8_t[]> take_buffer(std::size_t n);

// Keeps b, of n bytes, for the next file of the call.
void give_back(std::unique_ptr<std::uint8_t[]> b, std::size_t n);

} // namespace host
