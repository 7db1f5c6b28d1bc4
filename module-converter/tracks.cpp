#include "tracks.h"

#include "translate.h"

namespace kst {

void pack_track(const track& t, outpos& out) {
    // Gathered first and written whole: one write per track instead of one
    // per item, most of the track area's cost.
    constexpr std::size_t most = rows * event_size; // no two neighbours equal
    std::array<u8, most> b;
    std::size_t n = 0;
    u16 run = 0;
    for (int r = 0; r < rows; ++r) {
        if (r < rows - 1 && t[r] == t[r + 1]) {
            ++run;
            continue;
        }
        // Row 63 always closes the last item: runs never reach into the next track.
        if (run != 0) {
            b[n++] = repeat_marker;
            b[n++] = static_cast<u8>(run + 1);
            run = 0;
        }
        const event& e = t[r];
        b[n++] = e.note;
        b[n++] = e.sample;
        b[n++] = e.effects;
        b[n++] = e.lowparam;
        b[n++] = e.highparam;
    }
    out.put(plat::cbytes(b.data(), n));
}

bool write_tracks(plat::source& mod, outpos& out, u32 patterns, u8 first_order, u8 maxpat,
                  u8 edition, u8 tempo, u8 tempo_channel, const e5_list* e5) {
    // A pattern at a time: the memory stays the same for any song.
    std::array<u8, mod::pattern_bytes> buf;
    for (u32 c = 0; c < static_cast<u32>(channels); ++c) {
        for (u32 p = 0; p <= maxpat; ++p) {
            const std::uint64_t at = patterns + static_cast<std::uint64_t>(p) * mod::pattern_bytes;
            plat::cbytes pat = mod.view(at, mod::pattern_bytes);
            if (pat.empty()) {
                if (!mod.read_all(at, buf)) return false;
                pat = buf;
            }
            track t;
            const u8* col = pat.data() + c * mod::cell_size;
            // A MOD's cells, nearly every song, take the loop without the
            // editions' test in it; DOS has no room for two loops.
#ifndef KST_FOR_DOS
            if (edition == 0) {
                for (u32 r = 0; r < static_cast<u32>(rows); ++r)
                    t[r] = translate_cell(mod::load_cell(col + r * mod::row_bytes),
                                          static_cast<u8>(p), static_cast<u8>(r), first_order);
            } else
#endif
                for (u32 r = 0; r < static_cast<u32>(rows); ++r)
                    t[r] = translate_cell(
                        edition != 0
                            ? as_protracker(mod::load_cell(col + r * mod::row_bytes), edition)
                            : mod::load_cell(col + r * mod::row_bytes),
                        static_cast<u8>(p), static_cast<u8>(r), first_order);
            // A 15-sample song plays no E5x.
            for (int k = 0; e5 != nullptr && edition == 0 && k < e5->count; ++k) {
                const u32 at = e5->at[static_cast<std::size_t>(k)];
                const u8 v = e5->param[static_cast<std::size_t>(k)];
                if (v != 0 && at >> 8 == p && at % channels == c)
                    t[at / channels % rows].lowparam = v;
            }
            if (tempo != 0 && p == first_order && c == tempo_channel) {
                t[0].effects = opening_mark + mod::fx::set_speed;
                t[0].lowparam = tempo;
            }
            pack_track(t, out);
        }
    }
    return true;
}

} // namespace kst
