#include "translate.h"

namespace kst {

using detail::cell_periods;

namespace {

constexpr std::array<u16, 60> period_values = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906, //
    856,  808,  762,  720,  678,  640,  604,  570,  538,  508,  480, 453, //
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240, 226, //
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120, 113, //
    107,  101,  95,   90,   85,   80,   76,   72,   68,   64,   60,  57,
};

// The nearest entry of every period a cell can hold.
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

constinit const std::array<u8, cell_periods> detail::notes = [] {
    std::array<u8, cell_periods> t{};
    for (std::size_t p = 0; p < cell_periods; ++p) {
        const u8 n = entries[p];
        t[p] = n >= first_note && n <= last_note ? n : no_note;
    }
    return t;
}();

} // namespace kst
