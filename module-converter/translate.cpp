#include "translate.h"

#include <algorithm>

namespace kst {

namespace {

constexpr std::array<u16, 60> period_values = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453, //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226, //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, //
    107,  101,  95,   90,   85,   80,   76,   72,   68,   64,   60,  57,
};

// The nearest entry of every 12-bit period a cell can hold, made once:
// finetuned songs and some trackers store periods a few units off the
// table, and players hear them as the nearest note.
constexpr std::size_t cell_periods = 0x1000;
constexpr std::array<u8, cell_periods> entries = [] {
    std::array<u8, cell_periods> t{};
    // Walk the periods upward while the entry walks toward longer periods.
    std::size_t e = period_values.size() - 1; // shortest period
    for (std::size_t p = 1; p < cell_periods; ++p) {
        while (e > 0 && period_values[e - 1] <= p) --e;
        std::size_t best = e;
        if (e > 0 && period_values[e] < p) {
            // p lies between entries e (shorter) and e - 1 (longer); a tie
            // goes to the shorter period.
            if (period_values[e - 1] - p < p - period_values[e]) best = e - 1;
        }
        t[p] = static_cast<u8>(best + 1);
    }
    return t;
}();

} // namespace

const std::array<u16, 60> periods = period_values;

u8 nearest_entry(u16 period) {
    return period < cell_periods ? entries[period] : 1;
}

u8 note_of(u16 period) {
    const u8 n = nearest_entry(period);
    return n >= first_note && n <= last_note ? n : no_note;
}

event translate_cell(const cell& c, u8 pattern, u8 row, u8 first_order) {
    event e;
    e.note = note_of(static_cast<u16>((c[0] & 0x0F) << 8 | c[1]));
    // A MOD has 31 samples: the sample number has five bits, whatever the
    // top bits of the cell hold.
    e.sample = static_cast<u8>(((c[0] & 0xF0) | c[2] >> 4) & 0x1F);
    e.effects = c[2] & 0x0F;
    e.lowparam = c[3];
    e.highparam = 0;

    // The tracker starts the song on this mark. It is set before the
    // rewriting below, so on the marked row no rewriting case matches.
    if (pattern == first_order && row == 0) {
        e.effects = static_cast<u8>(opening_mark + e.effects);
        e.highparam = opening_param;
    }

    switch (e.effects) {
    case 0x0C: // set volume, on the instruments' volume scale
        e.lowparam = static_cast<u8>(volume_base + std::min(e.lowparam, max_volume));
        break;
    case 0x0B: // position jump: the tracker plays the order list through
        e.effects = 0;
        e.lowparam = 0;
        break;
    case 0x06: // vibrato + volume slide: vibrato goes on, the slide moves up
        e.effects = vibrato_slide;
        e.highparam = e.lowparam;
        e.lowparam = 0;
        break;
    case 0x05: // tone portamento + volume slide, likewise
        e.effects = porta_slide;
        e.highparam = e.lowparam;
        e.lowparam = 0;
        break;
    case 0x03:
        if (e.lowparam == 0) e.effects = 0;
        break;
    default:
        break;
    }
    return e;
}

} // namespace kst
