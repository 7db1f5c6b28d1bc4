// Small MODs built in memory and converted with the converter, so that the
// inspector's tests start from the modules users really get.
#pragma once

#include "convert.h"
#include "modbuilder.h"

#include <vector>

namespace fixture {

using kst::u16;
using kst::u32;
using kst::u8;

using modbuilder = testing_support::mod_builder;

inline std::vector<u8> convert(const std::vector<u8>& mod) {
    return testing_support::convert(mod).module;
}

// A two-pattern song with two samples: what the broken modules are made of.
inline std::vector<u8> small_mod() {
    return modbuilder()
        .title("small")
        .sample(1, "lead", 1000, 64, 100, 300)
        .sample(2, "bass", 2000, 32)
        .orders({0, 1})
        .cell(0, 0, 0, 856, 1, 0, 0)
        .cell(0, 8, 1, 428, 2, 0xC, 0x20)
        .cell(1, 0, 2, 214, 1, 0, 0)
        .bytes();
}

} // namespace fixture
