// Runs the module converter's core in memory, the way the host program
// does: a refusal becomes host::refused with the program's message, and
// warnings come as the lines the user reads.
#pragma once

#include "errors.h"
#include "memfile.h"
#include "messages.h"
#include "modread.h"
#include "modwrite.h"
#include "posfile.h"

#include <string>
#include <vector>

namespace testing_support {

inline std::string message(const kst::problem& p, const kst::song& s) {
    kst::line l;
    kst::describe(p, s, l);
    return std::string(l.view());
}

inline std::vector<std::string> warnings(const kst::song& s) {
    std::vector<std::string> w;
    for (int i = 0; i < s.rep.count; ++i) w.push_back(message(s.rep.warnings[i], s));
    return w;
}

// Probe, decode and placement; throws host::refused for a refusal.
inline kst::song read_song(plat::source& src, bool retune = false) {
    kst::song s;
    s.retune = retune;
    if (!kst::read_mod(src, s)) throw host::refused(message(s.rep.refusal, s));
    return s;
}

inline void write_song(kst::song& s, plat::source& src, plat::sink& out) {
    if (!kst::write_module(s, src, out)) throw host::refused(message(s.rep.refusal, s));
}

struct converted {
    kst::song song;
    std::vector<std::uint8_t> module;
};

inline converted convert(const std::vector<std::uint8_t>& mod, bool retune = false) {
    plat::mem_source src(mod, "test.mod");
    converted c{read_song(src, retune), {}};
    plat::mem_sink out;
    write_song(c.song, src, out);
    c.module = std::move(out.data);
    return c;
}

} // namespace testing_support
