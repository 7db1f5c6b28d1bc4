// The 16-bit value of one WAVE frame as man/PCMPREP.1.in states it, worked
// out apart from the converter: each channel's value on the 16-bit scale
// as a long double (exact for every integer form and for float32), their
// mean, rounded to the nearest with a half up, held to the 16-bit range.
// The converter keeps each channel to 1/256 of a step (wavedecode.h), so a
// mean of channels with finer values may come out one below where it lies
// just above a half: the range says which values are right.
#pragma once

#include "waveprobe.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pcmvalue {

struct form {
    pcm::encoding enc;
    unsigned bytes, channels;
};

struct range {
    std::int16_t lo, hi;
};

// G.711: 8 segments of 16 steps, each segment twice as coarse as the one
// below; the µ-law's biased by 33, the A-law's first segment linear.
inline long double mulaw(std::uint8_t u) {
    u = static_cast<std::uint8_t>(~u);
    const int seg = u >> 4 & 7, m = u & 15;
    const long double mag = ((2 * m + 33) << (seg + 2)) - 132;
    return u & 0x80 ? -mag : mag;
}

inline long double alaw(std::uint8_t a) {
    a ^= 0x55;
    const int seg = a >> 4 & 7, m = a & 15;
    const long double mag = seg == 0 ? (2 * m + 1) << 3 : (2 * m + 33) << (seg + 2);
    return a & 0x80 ? mag : -mag;
}

// A float on the 16-bit scale; louder than 128 times full scale it is held
// there, as the converter says it does, NaN by its sign.
inline long double loud(long double x, bool neg) {
    if (std::isnan(x)) return neg ? -128.0L * 32768 : 128.0L * 32768;
    const long double v = x * 32768;
    return v > 128.0L * 32768 ? 128.0L * 32768 : v < -128.0L * 32768 ? -128.0L * 32768 : v;
}

inline long double channel(const std::uint8_t* p, const form& f) {
    std::uint64_t w = 0;
    for (unsigned i = 0; i < f.bytes; ++i) w |= std::uint64_t{p[i]} << (8 * i);
    switch (f.enc) {
    case pcm::encoding::integer: {
        if (f.bytes == 1) return (static_cast<long double>(w) - 128) * 256;
        // Signed, of 8 x bytes bits, scaled to 16.
        const unsigned bits = 8 * f.bytes;
        const auto s = static_cast<std::int64_t>(w << (64 - bits)) >> (64 - bits);
        return std::ldexp(static_cast<long double>(s), 16 - static_cast<int>(bits));
    }
    case pcm::encoding::floating:
        if (f.bytes == 4) {
            float x;
            const auto b = static_cast<std::uint32_t>(w);
            std::memcpy(&x, &b, 4);
            return loud(x, b >> 31);
        } else {
            double x;
            std::memcpy(&x, &w, 8);
            return loud(x, w >> 63);
        }
    case pcm::encoding::mulaw:
        return mulaw(p[0]);
    case pcm::encoding::alaw:
        return alaw(p[0]);
    }
    return 0;
}

inline std::int16_t rounded(long double x) {
    const long double r = std::floor(x + 0.5L);
    return static_cast<std::int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// 8- to 24-bit integers in whole 1/256 steps, exactly and quickly: most
// of the frames a run checks are these.
inline range whole(const std::uint8_t* p, const form& f) {
    std::int64_t sum = 0;
    for (unsigned c = 0; c < f.channels; ++c, p += f.bytes) {
        std::uint32_t w = 0;
        for (unsigned i = 0; i < f.bytes; ++i) w |= std::uint32_t{p[i]} << (8 * i);
        if (f.bytes == 1)
            sum += (static_cast<std::int64_t>(w) - 128) * 65536;
        else
            sum += static_cast<std::int64_t>(static_cast<std::int32_t>(w << (32 - 8 * f.bytes)) >>
                                             (32 - 8 * f.bytes))
                   << (8 * (3 - f.bytes));
    }
    const std::int64_t d = 256 * static_cast<std::int64_t>(f.channels);
    const std::int64_t t = sum + d / 2, q = t >= 0 ? t / d : -((-t + d - 1) / d);
    const auto v = static_cast<std::int16_t>(q > 32767 ? 32767 : q < -32768 ? -32768 : q);
    return {v, v};
}

inline range sample(const std::uint8_t* p, const form& f) {
    if (f.enc == pcm::encoding::integer && f.bytes <= 3) return whole(p, f);
    long double sum = 0;
    for (unsigned c = 0; c < f.channels; ++c) sum += channel(p + c * f.bytes, f);
    const long double mean = sum / f.channels;
    const bool fine =
        f.enc == pcm::encoding::floating || (f.enc == pcm::encoding::integer && f.bytes == 4);
    if (f.channels == 1 || !fine) return {rounded(mean), rounded(mean)};
    constexpr long double slack = 1e-9L; // the long double sum's own error
    return {rounded(mean - 1.0L / 256 - slack), rounded(mean + slack)};
}

} // namespace pcmvalue
