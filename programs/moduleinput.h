// What kstdump and kst2mod take out of an archive: a Kestro module, told
// by its magic, no larger than the largest a module can be.
#pragma once

#include "kstfmt.h"
#include "program.h"

#include <cstddef>
#include <cstdint>

#ifndef KST_FOR_DOS
namespace kst {

inline bool is_module(const std::uint8_t* b, std::size_t n, std::uint64_t) {
    return has_magic(b, n);
}

inline constexpr drv::whole_input module_input{
    .largest = largest_module, .takes = is_module, .kind = "module"};

} // namespace kst
#endif
