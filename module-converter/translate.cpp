#include "translate.h"

namespace kst {

#ifndef KST_FOR_DOS
constinit const std::array<u8, detail::cell_periods> detail::notes = [] {
    std::array<u8, detail::cell_periods> t{};
    for (std::size_t p = 0; p < t.size(); ++p)
        t[p] = entry_note(nearest_entry(static_cast<u16>(p)));
    return t;
}();
#endif

} // namespace kst
