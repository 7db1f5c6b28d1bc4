// PCMPREP's core in the form the tests, fuzzers and benchmarks call: a
// conversion that stops is thrown as host::refused, in the table's words.
#pragma once

#include "errors.h"
#include "pairrule.h"
#include "wavedecode.h"
#include "wavemsg.h"

#include <string>

namespace pcm {

[[noreturn]] inline void refuse(const stop& s) {
    wave_line l;
    describe(s, l);
    throw host::refused(std::string(l.view()));
}

inline void check_size(const plat::source& in) {
    if (in.size() < header_size) refuse({stop::too_short, in.size()});
}

// The pair rule over the whole file.
inline void convert(plat::source& in, plat::sink& out) {
    check_size(in);
    if (const stop s = run(in, out)) refuse(s);
}

// The data chunk's samples, decoded as form says.
inline void convert(plat::source& in, plat::sink& out, const wave_form& form) {
    if (const stop s = decode(in, out, form)) refuse(s);
}

} // namespace pcm
