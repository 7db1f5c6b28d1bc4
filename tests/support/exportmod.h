// Runs kst2mod's core in memory: the walk, then the export, with what each
// said, for the tests to check.
#pragma once

#include "memfile.h"
#include "modexport.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct exported {
    bool walked = false;  // the module is well formed
    bool written = false; // and the export read it to its end
    kst::problem_at why;  // what stopped either
    kst::layout_of layout;
    std::vector<std::uint8_t> mod;
    std::vector<kst::loss_at> losses;  // the warnings, in order
    std::vector<std::string> warnings; // and their texts
};

inline exported export_mod(const std::vector<std::uint8_t>& module) {
    exported e;
    plat::mem_source src(module, "t.KST");
    e.walked = kst::walk_module(src, e.layout, e.why);
    if (!e.walked) return e;
    plat::mem_sink out;
    const auto work = std::make_unique<kst::export_work>();
    kst::export_report rep;
    e.written = kst::write_mod(src, e.layout, out, *work, rep, e.why);
    e.mod = std::move(out.data);
    for (int i = 0; i < rep.count; ++i) {
        const kst::loss_at& l = rep.warnings[static_cast<std::size_t>(i)];
        e.losses.push_back(l);
        kst::message t;
        kst::describe(l, e.layout, t);
        e.warnings.emplace_back(t.view());
    }
    return e;
}

} // namespace testing_support
