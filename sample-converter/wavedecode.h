// The samples of a WAVE file in any form look() accepts, made 16-bit mono
// and laid out as the pair rule lays out a canonical WAVE of them: .GUS
// byte 2k is the low byte of sample k with its top bit inverted, byte
// 2k + 1 the high byte of sample k - 1, and byte 1 the last byte of the
// 44-byte header such a WAVE would have (its data size's top byte). So a
// sound gives the same .GUS file whatever form it was saved in.
//
// Freestanding like the probe: fixed buffers, no heap, no exceptions, no
// floating point (a 386 has no FPU; floats are taken apart by their bits).
#pragma once

#include "byteorder.h"
#include "pairrule.h"
#include "positioned.h"
#include "waveprobe.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pcm {

namespace detail {

// A float's value, m * 2^(e - frac), times 2^23 (16-bit full scale at
// 24-bit precision), rounded down. m holds the leading bits of the mantissa
// with its hidden bit, as many as fit: rounding down to a grid of 2^-8
// keeps where the final rounding to 16 bits falls. Held to 128 times full
// scale, so that the channels' sum stays in range: a louder float is no
// sound anyone means.
inline std::int32_t float24(bool neg, int e, std::uint32_t m, int frac) {
    const int sh = frac - 23 - e; // right shift of m
    std::uint32_t q;
    if (e >= 7)
        q = std::uint32_t{1} << 30;
    else if (sh <= 0)
        q = m << -sh;
    else if (sh >= 32)
        q = neg && m ? 1 : 0; // rounded down, below zero
    else
        q = (m >> sh) + (neg && (m & ((std::uint32_t{1} << sh) - 1)) ? 1 : 0);
    return neg ? -static_cast<std::int32_t>(q) : static_cast<std::int32_t>(q);
}

using plat::load_le32;

// G.711, as its reference decoder: 14- and 13-bit values on the 16-bit scale.
inline std::int32_t mulaw(std::uint8_t u) {
    u = static_cast<std::uint8_t>(~u);
    const std::int32_t t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? 0x84 - t : t - 0x84;
}

inline std::int32_t alaw(std::uint8_t a) {
    a ^= 0x55;
    const int seg = (a & 0x70) >> 4;
    std::int32_t t = (a & 0x0F) << 4;
    t += seg == 0 ? 8 : 0x108;
    if (seg > 1) t <<= seg - 1;
    return (a & 0x80) ? t : -t;
}

// One sample at 24-bit precision: 256 for each step of a 16-bit sample.
inline std::int32_t wide(const std::uint8_t* p, const wave_form& f) {
    switch (f.enc) {
    case encoding::integer:
        switch (f.bytes) {
        case 1:
            return (p[0] - 128) * 65536;
        case 2:
            return static_cast<std::int16_t>(p[0] | p[1] << 8) * 256;
        case 3:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8) << 8 |
                                             static_cast<std::uint32_t>(p[2]) << 24) >>
                   8;
        default:
            return static_cast<std::int32_t>(load_le32(p)) >> 8;
        }
    case encoding::floating:
        if (f.bytes == 4) {
            const std::uint32_t w = load_le32(p);
            const int e = static_cast<int>(w >> 23 & 0xFF);
            const std::uint32_t m = (w & 0x7FFFFF) | (e ? 0x800000u : 0);
            return float24(w >> 31, (e ? e : 1) - 127, m, 23);
        } else {
            // The top 32 bits of the mantissa are more than 16 bits need;
            // the bits below stand as one in the lowest, so that a value
            // just past a half below zero still rounds down.
            const std::uint32_t hi = load_le32(p + 4), lo = load_le32(p);
            const int e = static_cast<int>(hi >> 20 & 0x7FF);
            const std::uint32_t m = (hi & 0xFFFFF) << 11 | lo >> 21 | (e ? 0x80000000u : 0) |
                                    ((lo & 0x1FFFFF) != 0 ? 1u : 0u);
            return float24(hi >> 31, (e ? e : 1) - 1023, m, 31);
        }
    case encoding::mulaw:
        return mulaw(p[0]) * 256;
    case encoding::alaw:
        return alaw(p[0]) * 256;
    }
    return 0;
}

// The mean of a frame's channels, rounded once to the nearest 16-bit value
// (a half up) and held to the 16-bit range.
inline std::int16_t mix(const std::uint8_t* p, const wave_form& f) {
    std::int64_t sum = 0;
    for (std::uint16_t c = 0; c < f.channels; ++c, p += f.bytes) sum += wide(p, f);
    // Beyond the range the mean is held; within it the sum fits 32 bits,
    // offset to stay unsigned (a 64-bit division has no DOS runtime).
    const std::uint32_t n = f.channels;
    if (sum >= static_cast<std::int64_t>(n * 8388480u)) return 32767; // a mean of 32767.5 up
    if (sum < -static_cast<std::int64_t>(n * 8388608u)) return -32768;
    const std::uint32_t u = static_cast<std::uint32_t>(sum) + n * (8388608u + 128u);
    const std::uint32_t q = n == 1 ? u >> 8 : u / (n * 256);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(q) - 32768);
}

// Lays out frames samples of get(frame) at o; prev is the high byte of the
// sample before; returns that of the last.
template <class fn>
inline std::uint8_t lay(const std::uint8_t* in, std::size_t frame, std::uint8_t* o,
                        std::size_t frames, std::uint8_t prev, fn get) {
    for (std::size_t k = 0; k < frames; ++k, in += frame) {
        const auto v = static_cast<std::uint16_t>(get(in));
        o[2 * k] = static_cast<std::uint8_t>(v ^ 0x80);
        o[2 * k + 1] = prev;
        prev = static_cast<std::uint8_t>(v >> 8);
    }
    return prev;
}

#ifndef KST_FOR_DOS
// Each output pair of frames t to frames - 1 made from its own two frames,
// nothing carried from one to the next; for a get cheap enough to run
// twice per frame. t is at least 1.
template <class fn>
inline std::uint8_t lay_from(const std::uint8_t* in, std::size_t frame, std::uint8_t* o,
                             std::size_t t, std::size_t frames, fn get) {
    for (std::size_t k = t; k < frames; ++k) {
        const auto a = static_cast<std::uint16_t>(get(in + (k - 1) * frame));
        const auto b = static_cast<std::uint16_t>(get(in + k * frame));
        o[2 * k] = static_cast<std::uint8_t>(b ^ 0x80);
        o[2 * k + 1] = static_cast<std::uint8_t>(a >> 8);
    }
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(get(in + (frames - 1) * frame)) >>
                                     8);
}

inline std::int16_t u8_sample(const std::uint8_t* p) {
    return static_cast<std::int16_t>((p[0] - 128) * 256);
}
inline std::int16_t s16_sample(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}
inline std::int16_t s16_stereo(const std::uint8_t* p) {
    return static_cast<std::int16_t>((s16_sample(p) + s16_sample(p + 2) + 1) >> 1);
}

// The two forms most files here come in, 16 output bytes at a time:
// neither compiler made the pair loop vector-wide by itself, and 16-bit
// stereo then cost the program more than its writes. From frame 1 on; the
// frames done.
inline std::size_t lay_wide(const std::uint8_t* in, const wave_form& f, std::uint8_t* o,
                            std::size_t frames) {
    std::size_t k = 1;
#if defined(__SSE2__)
    auto load = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i top = _mm_set1_epi8(static_cast<char>(0x80));
    if (f.bytes == 1) {
        // Sample k is (x - 128) << 8: low byte 0, high byte x ^ 0x80.
        for (; k + 16 <= frames; k += 16) {
            const __m128i hi = _mm_xor_si128(load(in + k - 1), top);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k), _mm_unpacklo_epi8(top, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k + 16),
                             _mm_unpackhi_epi8(top, hi));
        }
    } else {
        // Left plus right by one multiply-add, a half up, then packed back to
        // 16 bits: 8 samples, and the 8 before them from 4 bytes earlier.
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i one = _mm_set1_epi32(1);
        auto mean = [&](const std::uint8_t* p) {
            const __m128i a = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(load(p), ones), one), 1);
            const __m128i b =
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(load(p + 16), ones), one), 1);
            return _mm_packs_epi32(a, b);
        };
        const __m128i low = _mm_set1_epi16(0x00FF),
                      high = _mm_set1_epi16(static_cast<short>(0xFF00));
        const __m128i flip = _mm_set1_epi16(0x0080);
        for (; k + 8 <= frames; k += 8) {
            const __m128i now = mean(in + 4 * k), before = mean(in + 4 * k - 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k),
                             _mm_or_si128(_mm_xor_si128(_mm_and_si128(now, low), flip),
                                          _mm_and_si128(before, high)));
        }
    }
#else
    (void)in, (void)f, (void)o, (void)frames;
#endif
    return k;
}
#endif

inline std::uint8_t lay(const std::uint8_t* in, const wave_form& f, std::uint8_t* o,
                        std::size_t frames, std::uint8_t prev) {
#ifndef KST_FOR_DOS
    // The common forms without the general steps, for speed; the same values.
    const bool u8_mono = f.enc == encoding::integer && f.channels == 1 && f.bytes == 1;
    const bool s16_two = f.enc == encoding::integer && f.channels == 2 && f.bytes == 2;
    const bool s16_mono = f.enc == encoding::integer && f.channels == 1 && f.bytes == 2;
    if ((u8_mono || s16_two || s16_mono) && frames > 0) {
        auto first = [&](auto get) {
            o[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(get(in)) ^ 0x80);
            o[1] = prev;
        };
        if (u8_mono) {
            first(u8_sample);
            return lay_from(in, 1, o, lay_wide(in, f, o, frames), frames, u8_sample);
        }
        if (s16_two) {
            first(s16_stereo);
            return lay_from(in, 4, o, lay_wide(in, f, o, frames), frames, s16_stereo);
        }
        first(s16_sample);
        return lay_from(in, 2, o, 1, frames, s16_sample);
    }
#endif
    return lay(in, f.frame_bytes(), o, frames, prev,
               [&f](const std::uint8_t* p) { return mix(p, f); });
}

} // namespace detail

// Writes 2 * form.frames bytes: the samples of the data chunk, decoded.
inline stop decode(plat::source& in, plat::sink& out, const wave_form& form) {
    // The largest frame, 255 channels of 8 bytes, fits the input block.
    std::array<std::uint8_t, 2048> bin;
    std::array<std::uint8_t, 1024> bout;
    const std::size_t frame = form.frame_bytes();
    const std::uint64_t total = 2 * form.frames;
    std::uint8_t prev = static_cast<std::uint8_t>(static_cast<std::uint32_t>(total) >> 24);
    std::uint64_t k = 0; // frames done
    while (k < form.frames) {
        const std::uint64_t at = form.data_at + k * frame;
        const std::uint64_t left = form.frames - k;
        // A step where the source holds its input in memory and the sink has
        // room for its output, else a block.
        std::size_t n =
            static_cast<std::size_t>(left < view_step / frame ? left : view_step / frame);
        plat::cbytes from = in.view(at, n * frame);
        plat::bytes to = from.empty() ? plat::bytes{} : out.place(2 * k, 2 * n);
        if (to.empty()) {
            const std::size_t most =
                bin.size() / frame < bout.size() / 2 ? bin.size() / frame : bout.size() / 2;
            n = static_cast<std::size_t>(left < most ? left : most);
            from = in.view(at, n * frame);
            if (from.empty()) {
                if (!in.read_all(at, plat::bytes(bin.data(), n * frame)))
                    return {stop::short_read, at};
                from = plat::cbytes(bin.data(), n * frame);
            }
            to = out.place(2 * k, 2 * n);
        }
        if (to.empty()) {
            prev = detail::lay(from.data(), form, bout.data(), n, prev);
            out.write_at(2 * k, plat::cbytes(bout.data(), 2 * n));
        } else {
            prev = detail::lay(from.data(), form, to.data(), n, prev);
        }
        k += n;
    }
    // As in run: a source that learns late that its file lost bytes says so.
    if (!in.read_all(form.data_at + k * frame, plat::bytes(bin.data(), 0)))
        return {stop::short_read, form.data_at + k * frame};
    return {};
}

} // namespace pcm
