#include "place.h"

namespace kst {

bool place(bank_cursors& cursors, sample& s) {
    for (int k = 0; k < banks; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const u32 base = static_cast<u32>(k) * bank;
        // Strictly below: the last byte of every bank is never given out.
        if (cursors.at[i] + s.length < bank) {
            s.start = base + cursors.at[i];
            cursors.at[i] += s.length;
            s.end = base + cursors.at[i];
            s.placed = true;
            return true;
        }
        // Bank 3 stays open: a later, shorter sample may still fit there.
        if (k < banks - 1 && cursors.at[i] < bank) {
            cursors.closed_with[i] = bank - 1 - cursors.at[i];
            cursors.at[i] = bank;
        }
    }
    return false;
}

u32 bank_cursors::largest_closed(int& which) const {
    u32 most = 0;
    which = 0;
    for (int k = 0; k < banks - 1; ++k)
        if (closed_with[static_cast<std::size_t>(k)] > most) {
            most = closed_with[static_cast<std::size_t>(k)];
            which = k;
        }
    return most;
}

} // namespace kst
