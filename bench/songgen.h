// The benchmark's songs and samples, made deterministically from a seed so
// that every run and every machine measures the same bytes. Shared by the
// input generator and the micro-benchmark.
#pragma once

#include "kstfmt.h"
#include "modbuilder.h"
#include "modfmt.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

using u8 = std::uint8_t;

class noise {
  public:
    explicit noise(std::uint32_t seed) : s_(seed) {}
    std::uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }

  private:
    std::uint32_t s_;
};

// Periods the converter finds a note for (entries 13 to 48), and two it
// does not (entries 1 and 60).
constexpr std::array<int, 38> periods = [] {
    std::array<int, 38> p{};
    for (std::size_t i = 0; i < 36; ++i) p[i] = kst::periods[12 + i];
    p[36] = kst::periods.front();
    p[37] = kst::periods.back();
    return p;
}();

// A cell that repeats the one above it now and then, so the packer sees
// runs of every length as well as plain events; every effect occurs.
inline mod::cell make_cell(noise& rnd, const mod::cell& above, int row) {
    std::uint32_t k = rnd.next() % 8;
    if (row > 0 && k < 3) return above;
    if (k == 3) return {};
    mod::cell c;
    c.sample = static_cast<u8>(1 + rnd.next() % 31);
    c.period = static_cast<std::uint16_t>(periods[rnd.next() % periods.size()]);
    c.effect = static_cast<u8>(rnd.next() % 16);
    c.param = static_cast<u8>(rnd.next());
    return c;
}

// Sample data: noise, block by block, so that any length costs one block of memory.
inline void fill_samples(noise& rnd, u8* at, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t v = rnd.next();
        for (std::size_t k = 0; k < 4 && i + k < n; ++k) at[i + k] = static_cast<u8>(v >> (8 * k));
    }
}

// A 4-channel "M.K." MOD: patterns 0 to patterns - 1 played in order, then
// nsamples samples of sample_bytes each (even, at most 131070).
inline std::vector<u8> make_mod(int patterns, int nsamples, unsigned sample_bytes) {
    noise rnd(0x2468ACE);
    testing_support::mod_builder b;
    b.title("kestro benchmark").restart(mod::no_restart);
    for (int n = 1; n <= nsamples; ++n) {
        char name[mod::name_size];
        std::snprintf(name, sizeof name, "sample %02d", n);
        const bool looped = n % 2 == 0;
        b.sample(n, name, sample_bytes, static_cast<u8>(rnd.next() % 65),
                 static_cast<std::uint16_t>(looped ? sample_bytes / 8 : 0),
                 static_cast<std::uint16_t>(looped ? sample_bytes / 4 : 1));
    }
    for (int i = 0; i < patterns; ++i) b.order(i, static_cast<u8>(i));
    b.songlen(static_cast<u8>(patterns));
    for (int p = 0; p < patterns; ++p) {
        std::array<mod::cell, kst::channels> above{};
        for (int r = 0; r < kst::rows; ++r)
            for (int c = 0; c < kst::channels; ++c) {
                mod::cell& cl = above[static_cast<std::size_t>(c)];
                cl = make_cell(rnd, cl, r);
                b.cell(p, r, c, cl.period, cl.sample, cl.effect, cl.param);
            }
    }
    // One stream of noise across all the samples, cut into each one's bytes.
    std::vector<u8> data(static_cast<std::size_t>(nsamples) * sample_bytes);
    fill_samples(rnd, data.data(), data.size());
    for (int n = 1; n <= nsamples; ++n) {
        const auto from = data.begin() + static_cast<long>((n - 1) * sample_bytes);
        b.sample_data(n, std::vector<u8>(from, from + sample_bytes));
    }
    return b.bytes();
}

inline void le(u8* at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) at[i] = static_cast<u8>(v >> (8 * i));
}

// The 44-byte header of a 16-bit 44100 Hz PCM WAVE with data_bytes of
// samples, stereo unless told.
inline std::array<u8, 44> wave_header(std::uint32_t data_bytes, std::uint32_t channels = 2) {
    std::array<u8, 44> h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    le(h.data() + 4, 36 + data_bytes, 4);
    le(h.data() + 16, 16, 4);
    le(h.data() + 20, 1, 2); // PCM
    le(h.data() + 22, channels, 2);
    le(h.data() + 24, 44100, 4);
    le(h.data() + 28, 44100 * 2 * channels, 4);
    le(h.data() + 32, 2 * channels, 2);
    le(h.data() + 34, 16, 2);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    le(h.data() + 40, data_bytes, 4);
    return h;
}

} // namespace bench
