// The cell mappings both ways, written again apart from the converter's
// and kst2mod's code, as tables of what each effect becomes: a MOD cell as
// the module's event (kstconv), and an event as the MOD cell (kst2mod).
#pragma once

#include "kstfmt.h"
#include "modfmt.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace cells {

using kst::u8;

// The entry (1 to 60) whose period lies nearest, the shorter on a tie; 0
// for no period.
inline int entry_of(unsigned period) {
    if (period == 0) return 0;
    int best = 1;
    for (int i = 1; i <= 60; ++i) {
        const int d = std::abs(static_cast<int>(kst::periods[i - 1]) - static_cast<int>(period));
        const int b = std::abs(static_cast<int>(kst::periods[best - 1]) - static_cast<int>(period));
        if (d <= b) best = i; // the table falls: a later tie is shorter
    }
    return best;
}

// What an effect's parameter becomes.
enum class param : u8 {
    same,   // as it stands
    volume, // the instruments' scale: 166 + at most 64
    none,   // the effect is dropped, and its parameter
    high,   // the second effect's, a slide beside the first
    zero,   // dropped with a parameter of 0 (go on at the last speed)
};

struct into {
    u8 effects;
    param p;
};

// MOD effect nibble to the module's, off the opening row.
constexpr std::array<into, 16> to_module = {{
    {0x0, param::same},
    {0x1, param::same},
    {0x2, param::same},
    {0x3, param::zero},
    {0x4, param::same},
    {0xA3, param::high},
    {0xA4, param::high},
    {0x7, param::same},
    {0x8, param::same},
    {0x9, param::same},
    {0xA, param::same},
    {0x0, param::none},
    {0xC, param::volume},
    {0xD, param::same},
    {0xE, param::same},
    {0xF, param::same},
}};

inline kst::event event_of(const std::uint8_t* c, bool opening) {
    const unsigned period = (c[0] & 0x0Fu) << 8 | c[1];
    const int entry = entry_of(period);
    const int fx = c[2] & 0x0F;
    kst::event e;
    e.note = static_cast<u8>(entry >= 12 && entry <= 48 ? entry : 0);
    e.sample = static_cast<u8>(((c[0] & 0xF0) | c[2] >> 4) & 0x1F);
    e.lowparam = c[3];
    if (opening) { // the mark, the effect beside it as it stands
        e.effects = static_cast<u8>(0xE0 | fx);
        e.highparam = 2;
        return e;
    }
    const into t = to_module[static_cast<std::size_t>(fx)];
    e.effects = t.effects;
    switch (t.p) {
    case param::same:
        break;
    case param::volume:
        e.lowparam = static_cast<u8>(166 + (c[3] < 64 ? c[3] : 64));
        break;
    case param::none:
        e.lowparam = 0;
        break;
    case param::high:
        e.highparam = c[3];
        e.lowparam = 0;
        break;
    case param::zero:
        if (c[3] == 0) e.effects = 0;
        break;
    }
    return e;
}

// The module's event as a MOD cell: effect nibble and parameter. The two
// slides beside a portamento or vibrato come back as the MOD's own
// effects 5 and 6 with the slide's parameter; set volume comes back on
// the MOD's scale; a second effect is dropped, but for the opening mark.
inline mod::cell cell_of(const kst::event& e, bool opening) {
    mod::cell c;
    c.period = e.note >= 1 && e.note <= 60 ? kst::periods[e.note - 1u] : 0;
    c.sample = e.sample & 0x1F;
    c.effect = e.effects & 0x0F;
    c.param = e.lowparam;
    if (opening && e.effects >> 4 == 0xE && e.highparam == 2) return c;
    for (const auto& [code, fx] : {std::pair<u8, u8>{0xA3, 5}, {0xA4, 6}})
        if (e.effects == code) {
            c.effect = fx;
            c.param = e.highparam;
            return c;
        }
    if (c.effect == 0xC) {
        const int v = e.lowparam - 166;
        c.param = static_cast<u8>(v < 0 ? 0 : v > 64 ? 64 : v);
    }
    return c;
}

inline std::string said(const kst::event& e) {
    return std::to_string(e.note) + "/" + std::to_string(e.sample) + "/" +
           std::to_string(e.effects) + "/" + std::to_string(e.lowparam) + "/" +
           std::to_string(e.highparam);
}

inline std::string said(const mod::cell& c) {
    return std::to_string(c.period) + "/" + std::to_string(c.sample) + "/" +
           std::to_string(c.effect) + "/" + std::to_string(c.param);
}

} // namespace cells
