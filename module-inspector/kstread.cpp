/*
 * Runs the walk over the source, then unpacks every track into memory; the first failure of either
 * is turned into a thrown malformed with its description.
 */
#include "kstread.h"

#include "kstwalk.h"

namespace kstdump {

namespace {

[[noreturn]] void fail(const kst::problem_at& p) {
    kst::message text;
    kst::describe(p, text);
    throw malformed(p, std::string(text.view()));
}

} // namespace

module read_module(plat::source& f) {
    module m;
    kst::problem_at why;
    if (!kst::walk_module(f, m.layout, why)) fail(why);
    const int patterns = m.layout.patterns();
    // Sized before the loops, which fill it by channel first: with 3 patterns, channel 1's pattern
    // 2 is tracks[5].
    m.tracks.resize(static_cast<std::size_t>(kst::channels * patterns));
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < patterns; ++p)
            if (!kst::unpack_track(f, m.layout, c, p,
                                   m.tracks[static_cast<std::size_t>(c * patterns + p)], why))
                fail(why);
    return m;
}

} // namespace kstdump
