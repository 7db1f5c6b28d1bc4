// What the WAVE probe found, in the user's words: what will come out wrong,
// and what to do about it. One table for every build, written into a fixed
// line, so that the DOS program says exactly what the others do.
#pragma once

#include "fixedtext.h"
#include "waveprobe.h"

#include <cstdint>

namespace pcm {

using wave_line = plat::fixed_text<400>;

namespace detail {
inline wave_line& number(wave_line& l, std::uint64_t v) {
#ifdef KST_DOS
    // A DOS file has 32-bit offsets, and a 64-bit division has no runtime here.
    return l << static_cast<std::uint32_t>(v);
#else
    return l << v;
#endif
}
} // namespace detail

inline void describe(const wave_note& w, wave_line& l) {
    switch (w.code) {
    case wave_warning::not_wave:
        l << "not a WAVE file (no RIFF/WAVE tags); converted all the same, as if its first 44 "
             "bytes were a WAVE header";
        return;
    case wave_warning::no_data:
        l << "it has no data chunk; everything from offset 44 on is converted as samples";
        return;
    case wave_warning::data_at:
        detail::number(l << "its sample data starts at offset ", w.value)
            << ", not 44, so the output also holds header bytes; save it as a plain PCM WAVE "
               "without extra chunks";
        return;
    case wave_warning::no_format:
        l << "it has no fmt chunk before its data, so its sample format is unknown";
        return;
    case wave_warning::not_pcm:
        detail::number(l << "its samples are not integer PCM (format tag ", w.value);
        if (w.value == format_extensible) detail::number(l << ", subformat ", w.other);
        l << "); converted all the same, save it as plain PCM";
        return;
    case wave_warning::not_16_bit:
        detail::number(l << "its samples are ", w.value)
            << "-bit, and the tracker takes every two bytes as one 16-bit sample, so they come "
               "out as noise; save it as 16-bit";
        return;
    case wave_warning::channels:
        detail::number(l << "it has ", w.value)
            << " channels, whose samples alternate in the output; save it as mono";
        return;
    case wave_warning::trailing:
        detail::number(detail::number(l << "its data chunk holds ", w.value) << " bytes, but ",
                       w.other)
            << " follow its header; the rest (other chunks) is converted as samples too";
        return;
    }
}

} // namespace pcm
