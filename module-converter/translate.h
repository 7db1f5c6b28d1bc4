#pragma once

#include "song.h"

namespace kst {

// The entry of `periods` nearest to a period (1 to 60; on an exact tie the
// shorter period, as players read it), 0 for the period 0: finetuned songs
// and some trackers store periods a few units off the table, and players
// hear them as the nearest note.
constexpr u8 nearest_entry(u16 period) {
    if (period == 0) return 0;
    // The first entry no longer than the period (the table falls), or the
    // shortest where none is.
    std::size_t lo = 0, hi = periods.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (periods[mid] <= period)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo > 0 && periods[lo] < period && periods[lo - 1] - period < period - periods[lo]) --lo;
    return static_cast<u8>(lo + 1);
}

// The note an entry gives where it is one the module holds (12 to 48),
// else no_note.
constexpr u8 entry_note(u8 entry) {
    return entry >= first_note && entry <= last_note ? entry : no_note;
}

#ifdef KST_FOR_DOS
// The DOS program has no room for the host's table of 4 KiB: it searches
// the 60 periods for each note instead.
inline u8 note_of(u16 period) {
    return entry_note(nearest_entry(period));
}
#else
namespace detail {
// The note of every 12-bit period a cell can hold, made once.
constexpr std::size_t cell_periods = 0x1000;
extern const std::array<u8, cell_periods> notes;
} // namespace detail

// The note a period gives.
inline u8 note_of(u16 period) {
    return period < detail::cell_periods ? detail::notes[period] : no_note;
}
#endif

// A 15-sample song's cell in ProTracker's effects, as its editor meant it
// (song::edition); a MOD's cell as it stands. Ultimate Soundtracker knew
// only arpeggios and a pitch bend, and its 001 and 002 did nothing; the
// Soundtrackers after it kept 7 bits of C's volume and 4 of F's speed, and
// before 2.0 slid the volume with D or, going on by itself, with E.
// A 15-sample song's cell in ProTracker's effects, as its editor meant it
// (song::edition); a MOD's cell as it stands. Ultimate Soundtracker knew
// only arpeggios and a pitch bend, and its 001 and 002 did nothing; the
// Soundtrackers after it kept 7 bits of C's volume and 4 of F's speed, and
// before 2.0 slid the volume with D or, going on by itself, with E. Out of
// line: only those songs call it.
mod::cell as_protracker(mod::cell c, u8 ed);

// One MOD cell as one module event. first_order is the MOD's first order
// entry: row 0 of that pattern carries the opening-row mark. Inline: it
// runs for every cell of the song. The effects it drops are the ones the
// decode's scan warns of (moddecode.cpp).
inline event translate_cell(const mod::cell& c, u8 pattern, u8 row, u8 first_order) {
    event e;
    e.note = note_of(c.period);
    // A MOD has 31 samples: the sample number has five bits, whatever the
    // top bits of the cell hold.
    e.sample = c.sample & 0x1F;
    e.effects = c.effect;
    e.lowparam = c.param;
    e.highparam = 0;

    // The tracker starts the song on this mark. It is set before the
    // rewriting below, so on the marked row no rewriting case matches.
    if (pattern == first_order && row == 0) {
        e.effects = static_cast<u8>(opening_mark + e.effects);
        e.highparam = opening_param;
    }

    switch (e.effects) {
    case mod::fx::set_volume: // on the instruments' volume scale
        e.lowparam =
            static_cast<u8>(volume_base + (e.lowparam < max_volume ? e.lowparam : max_volume));
        break;
    case mod::fx::position_jump: // the tracker plays the order list through
        e.effects = 0;
        e.lowparam = 0;
        break;
    case mod::fx::vibrato_slide: // vibrato goes on, the slide moves up
        e.effects = vibrato_slide;
        e.highparam = e.lowparam;
        e.lowparam = 0;
        break;
    case mod::fx::porta_slide: // likewise
        e.effects = porta_slide;
        e.highparam = e.lowparam;
        e.lowparam = 0;
        break;
    case mod::fx::tone_porta:
        if (e.lowparam == 0) e.effects = 0;
        break;
    default:
        break;
    }
    return e;
}

} // namespace kst
