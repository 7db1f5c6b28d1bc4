// A module's event and volume as a MOD holds them: the way back to MOD
// writes them so, and kstdump shows them so, for the user reads a module in
// the MOD's terms. No I/O; freestanding.
#pragma once

#include "kstfmt.h"
#include "modfmt.h"

namespace kst {

// A byte of the instruments' volume scale as a MOD volume, 0 to 64; a byte
// outside the scale is held at its nearer end.
constexpr u8 mod_volume(u8 v) {
    if (v < volume_base) return 0;
    return v - volume_base > max_volume ? max_volume : static_cast<u8>(v - volume_base);
}

// Whether a MOD volume gives the byte.
constexpr bool mod_volume_fits(u8 v) {
    return v >= volume_base && v - volume_base <= max_volume;
}

// An event as a MOD cell, and what of it the cell has no room for.
struct mod_event {
    mod::cell cell;
    bool mark = false;        // the opening-row mark: the tracker starts the song here
    bool note_lost = false;   // not one of the 60 notes
    bool param_lost = false;  // a tone portamento's or vibrato's own parameter beside its slide
    bool second_lost = false; // a second effect
};

// opening: the event stands on row 0 of the pattern the song starts with,
// the only row whose mark is a mark.
constexpr mod_event as_mod(const event& e, bool opening) {
    mod_event m;
    if (e.note >= 1 && e.note <= periods.size())
        m.cell.period = periods[e.note - 1u];
    else
        m.note_lost = e.note != no_note;
    // The walk refuses any sample number above 31.
    m.cell.sample = e.sample & 0x1F;

    m.cell.effect = e.effects & 0x0F;
    m.cell.param = e.lowparam;
    const u8 second = e.effects >> 4;
    if (opening && second == (opening_mark >> 4) && e.highparam == opening_param) {
        // The mark's row kept the MOD's effect as it stood.
        m.mark = true;
    } else if (e.effects == porta_slide || e.effects == vibrato_slide) {
        m.cell.effect = e.effects == porta_slide ? mod::fx::porta_slide : mod::fx::vibrato_slide;
        m.cell.param = e.highparam;
        m.param_lost = e.lowparam != 0;
    } else {
        m.second_lost = second != 0;
        // Set volume stands on the instruments' volume scale.
        if (m.cell.effect == mod::fx::set_volume) m.cell.param = mod_volume(e.lowparam);
    }
    return m;
}

} // namespace kst
