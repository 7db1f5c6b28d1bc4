// Why a conversion stopped before its end. The steps build for DOS too, so
// they report it as a value; wavemsg.h words it for every build.
// Freestanding.
#pragma once

#include <cstdint>

namespace pcm {

struct stop {
    enum what_t : std::uint8_t { none, too_short, short_read } what = none;
    std::uint64_t at = 0; // the file's size, or where the read came back short
    explicit operator bool() const { return what != none; }
};

} // namespace pcm
