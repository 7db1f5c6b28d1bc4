// The inspector's reading of a module the tests built.
#pragma once

#include "fixture.h"
#include "kstread.h"
#include "memfile.h"

#include <vector>

namespace fixture {

inline kstdump::module read(const std::vector<u8>& d) {
    plat::mem_source src(d);
    return kstdump::read_module(src);
}

} // namespace fixture
