#include "tracks.h"

#include "translate.h"

namespace kst {

namespace {

void put_event(outpos& out, const event& e) {
    const u8 b[event_size] = {e.note, e.sample, e.effects, e.lowparam, e.highparam};
    out.put(b);
}

} // namespace

void pack_track(const track& t, outpos& out) {
    u16 run = 0;
    for (int r = 0; r < rows; ++r) {
        if (r < rows - 1 && t[r] == t[r + 1]) {
            ++run;
            continue;
        }
        // Row 63 always closes the last item: runs never reach into the next track.
        if (run != 0) {
            out.put8(repeat_marker);
            out.put8(static_cast<u8>(run + 1));
            run = 0;
        }
        put_event(out, t[r]);
    }
}

void write_tracks(plat::source& mod, outpos& out, u8 first_order, u8 maxpat) {
    for (int c = 0; c < channels; ++c) {
        inpos in{mod, header_size + cell_size * static_cast<u32>(c)};
        for (int p = 0; p <= maxpat; ++p) {
            track t;
            for (int r = 0; r < rows; ++r) {
                cell cl;
                in.read(cl);
                in.skip(row_bytes - cell_size);
                t[r] = translate_cell(cl, static_cast<u8>(p), static_cast<u8>(r), first_order);
            }
            pack_track(t, out);
        }
    }
}

} // namespace kst
