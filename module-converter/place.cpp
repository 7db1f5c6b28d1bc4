#include "place.h"

namespace kst {

bool place(bank_cursors& cursors, sample& s) {
    for (int k = 0; k < banks; ++k) {
        u32 base = static_cast<u32>(k) * bank;
        // Strictly below: the last byte of every bank is never given out.
        if (cursors.at[k] + s.length < bank) {
            s.start = base + cursors.at[k];
            cursors.at[k] += s.length;
            s.end = base + cursors.at[k];
            s.placed = true;
            return true;
        }
        // Bank 3 stays open: a later, shorter sample may still fit there.
        if (k < banks - 1) cursors.at[k] = bank;
    }
    return false;
}

} // namespace kst
