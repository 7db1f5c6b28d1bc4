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

void place_samples(song& s) {
    bank_cursors cursors;
    s.total = 0;
    s.missing = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (!place(cursors, si)) {
            // A stale address would make the player read another sample's bytes.
            si.start = si.end = 0;
            int b = 0;
            const u32 room = cursors.largest_closed(b);
            if (room >= si.length)
                s.rep.warn({code::unplaced_closed, static_cast<u32>(n), static_cast<u32>(b), room});
            else
                s.rep.warn({code::unplaced, static_cast<u32>(n)});
            continue;
        }
        s.total += si.length;
        // Trimmed rips end inside their last sample; the tracker still wants
        // every sample at its full length.
        const std::uint64_t from = static_cast<std::uint64_t>(si.mod_offset) + si.skip;
        const std::uint64_t have = s.file_size > from ? s.file_size - from : 0;
        const u32 need = source_length(si);
        if (have < need) s.missing += need - static_cast<u32>(have);
    }
    if (s.missing != 0) s.rep.warn({code::sample_data_short, s.missing, s.total});
}

} // namespace kst
