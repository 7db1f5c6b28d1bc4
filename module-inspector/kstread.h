// Reads a whole module and checks it on the way: every offset is tested
// before it is read, and the first thing that is wrong ends the reading
// with its file offset. Nothing here trusts the file or writes anything.
// The host's, for the tests and the fuzzer, which look at every track at
// once; the views read through the walk instead.
#pragma once

#include "kstfmt.h"
#include "kstwalk.h"
#include "positioned.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kstdump {

// A module as the walk found it, with every track unpacked.
struct module {
    kst::layout_of layout;
    std::vector<kst::track> tracks; // 4 x patterns, channel-major

    const kst::track& track(int channel, int pattern) const {
        return tracks[static_cast<std::size_t>(channel * layout.patterns() + pattern)];
    }
};

// The first problem found in a module; its offset says where in the file.
struct malformed : std::runtime_error {
    malformed(const kst::problem_at& p, const std::string& what)
        : std::runtime_error(what), problem(p) {}
    kst::problem_at problem;
};

// Reads and checks the whole module. Throws malformed for the first problem,
// std::system_error when the source itself fails.
module read_module(plat::source& f);

// A text field without the spaces that pad it.
inline std::string trimmed(const kst::text& t) {
    return std::string(kst::unpadded(t));
}

} // namespace kstdump
