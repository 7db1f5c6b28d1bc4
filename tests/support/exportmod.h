// Runs kst2mod's step in memory: the walk, then the export, with what each
// said, for the tests to check.
#pragma once

#include "memfile.h"
#include "modexport.h"
#include "stepio.h"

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
    step_log log;
    mem_output out(log);
    mem_voice v(log);
    const auto j = std::make_unique<kst::export_job>();
    const plat::outcome r = kst::export_module(src, *j, out, v);
    e.walked = where(log, "begin") < log.size();
    e.written = r.how == plat::ended::done;
    e.why = j->why;
    e.layout = j->m;
    e.mod = std::move(out.sink.data);
    e.losses.assign(j->rep.warnings.begin(), j->rep.warnings.begin() + j->rep.count);
    const std::string warning = "warning: ";
    for (const auto& l : log)
        if (l.rfind(warning, 0) == 0) e.warnings.push_back(l.substr(warning.size()));
    return e;
}

} // namespace testing_support
