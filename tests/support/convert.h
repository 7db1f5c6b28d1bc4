// Runs the module converter's core in memory.
#pragma once

#include "modread.h"
#include "modwrite.h"

#include <string>
#include <vector>

namespace testing_support {

struct converted {
    kst::song song;
    std::vector<std::uint8_t> module;
};

inline converted convert(const std::vector<std::uint8_t>& mod) {
    plat::mem_source src(mod, "test.mod");
    converted c{kst::read_mod(src), {}};
    plat::mem_sink out;
    kst::write_module(c.song, src, out);
    c.module = std::move(out.data);
    return c;
}

} // namespace testing_support
