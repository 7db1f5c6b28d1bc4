#include "translate.h"

namespace kst {

using detail::cell_periods;

namespace {

constexpr const std::array<u16, 60>& period_values = periods;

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
