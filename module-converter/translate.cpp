/*
 * Turns a 15-sample song's cells into ProTracker effects ahead of translate_cell and, on the host,
 * builds the period-to-note table that note_of reads.
 */
#include "translate.h"

namespace kst {

mod::cell as_protracker(mod::cell c, u8 ed) {
    namespace fx = mod::fx;
    if ((ed & edition::ust) != 0) {
        // Must precede the change of slide_up into arpeggio, or a slide_up with parameter 1 or 2
        // would lose it.
        if (c.effect == fx::arpeggio && c.param < 3) c.param = 0;
        if (c.effect == fx::slide_up) c.effect = fx::arpeggio;
        if (c.effect == fx::slide_down && c.param != 0) {
            // Up by the low nibble, else down by the high one.
            const bool up = (c.param & 0x0F) != 0;
            // 0x25 becomes slide_up 5, its high nibble ignored; 0x30 becomes slide_down 3.
            c.effect = up ? fx::slide_up : fx::slide_down;
            c.param = static_cast<u8>(up ? c.param & 0x0F : c.param >> 4);
        } else if (c.effect != fx::arpeggio) {
            c.effect = 0;
            c.param = 0;
        }
        return c;
    }
    if ((ed & edition::st) == 0) return c;
    // 0x90 becomes 0x10 here, before translate_cell caps the volume.
    if (c.effect == fx::set_volume) c.param &= 0x7F;
    if (c.effect == fx::set_speed) c.param &= 0x0F;
    if (c.effect == fx::pattern_break) {
        // A Soundtracker's break always goes to row 0 of the next pattern.
        if ((ed & edition::d_slide) != 0)
            c.effect = fx::volume_slide;
        else
            c.param = 0;
    }
    if (c.effect == fx::extended && (ed & edition::auto_slide) != 0) c.effect = fx::volume_slide;
    return c;
}

#ifndef KST_FOR_DOS
// constinit demands a compile-time result, so no start-up code fills the table; period 0 gives
// entry 0, hence no_note.
constinit const std::array<u8, detail::cell_periods> detail::notes = [] {
    std::array<u8, detail::cell_periods> t{};
    for (std::size_t p = 0; p < t.size(); ++p)
        t[p] = entry_note(nearest_entry(static_cast<u16>(p)));
    return t;
}();
#endif

} // namespace kst
