/*
 * Each thread keeps up to two returned buffers for reuse, with no lock needed.
 */
#include "buffers.h"

#include <array>

namespace host {

namespace {

struct spare {
    std::unique_ptr<std::uint8_t[]> buf;
    std::size_t size = 0;
};
thread_local std::array<spare, 2> spares;

} // namespace

std::unique_ptr<std::uint8_t[]> take_buffer(std::size_t n) {
    // Only an exact size matches; the move empties the slot, whose old size then no longer counts.
    for (auto& s : spares)
        if (s.buf && s.size == n) return std::move(s.buf);
    return std::make_unique_for_overwrite<std::uint8_t[]>(n);
}

void give_back(std::unique_ptr<std::uint8_t[]> b, std::size_t n) {
    if (!b) return;
    // With both slots full, b is freed on return.
    for (auto& s : spares)
        if (!s.buf) {
            s.buf = std::move(b);
            s.size = n;
            return;
        }
}

} // namespace host
