// Byte-order helpers: fields are read and written with shifts, never by
// overlaying structs, so the host's byte order and padding never matter.
#pragma once

#include <cstdint>
#include <type_traits>

namespace plat {

constexpr std::uint16_t load_be16(const std::uint8_t* p) {
#ifdef KST_FOR_DOS
    // The compiler turns the swap into bswap, which a 386 does not have;
    // an empty asm hides the pattern from it.
    if (!std::is_constant_evaluated()) {
        std::uint8_t hi = p[0];
        asm("" : "+q"(hi));
        return static_cast<std::uint16_t>(hi << 8 | p[1]);
    }
#endif
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

constexpr std::uint16_t load_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint32_t load_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr void store_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

constexpr void store_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

constexpr void store_le32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace plat
