// The benchmark's songs and samples, made deterministically from a seed so
// that every run and every machine measures the same bytes. Shared by the
// input generator and the micro-benchmark.
#pragma once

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

// Periods the converter finds a note for, and two it does not.
constexpr std::array<int, 38> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,  302,
    285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113, 1712, 57};

inline void be16(u8* at, unsigned v) {
    at[0] = static_cast<u8>(v >> 8);
    at[1] = static_cast<u8>(v);
}

// A cell that repeats the one above it now and then, so the packer sees
// runs of every length as well as plain events; every effect occurs.
inline void make_cell(noise& rnd, u8* at, const u8* above, int row) {
    std::uint32_t k = rnd.next() % 8;
    if (row > 0 && k < 3) {
        for (int i = 0; i < 4; ++i) at[i] = above[i];
        return;
    }
    if (k == 3) {
        for (int i = 0; i < 4; ++i) at[i] = 0;
        return;
    }
    unsigned smp = 1 + rnd.next() % 31;
    unsigned period = static_cast<unsigned>(periods[rnd.next() % periods.size()]);
    unsigned fx = rnd.next() % 16;
    at[0] = static_cast<u8>((smp & 0xF0) | (period >> 8));
    at[1] = static_cast<u8>(period);
    at[2] = static_cast<u8>((smp & 0x0F) << 4 | fx);
    at[3] = static_cast<u8>(rnd.next());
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
    std::vector<u8> f(1084, 0);
    const char title[] = "kestro benchmark";
    for (std::size_t i = 0; i < sizeof title - 1; ++i) f[i] = static_cast<u8>(title[i]);
    for (int n = 0; n < 31; ++n) {
        u8* h = f.data() + 20 + 30 * n;
        if (n >= nsamples) {
            be16(h + 28, 1);
            continue;
        }
        std::snprintf(reinterpret_cast<char*>(h), 22, "sample %02d", n + 1);
        be16(h + 22, sample_bytes / 2);
        h[25] = static_cast<u8>(rnd.next() % 65);
        be16(h + 26, n % 2 ? sample_bytes / 8 : 0);
        be16(h + 28, n % 2 ? sample_bytes / 4 : 1);
    }
    f[950] = static_cast<u8>(patterns);
    f[951] = 127;
    for (int i = 0; i < patterns; ++i) f[952 + i] = static_cast<u8>(i);
    f[1080] = 'M', f[1081] = '.', f[1082] = 'K', f[1083] = '.';
    f.resize(1084 + 1024 * static_cast<std::size_t>(patterns), 0);
    for (int p = 0; p < patterns; ++p) {
        u8* pat = f.data() + 1084 + 1024 * p;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c)
                make_cell(rnd, pat + 16 * r + 4 * c, pat + 16 * (r - 1) + 4 * c, r);
    }
    const std::size_t at = f.size();
    f.resize(at + static_cast<std::size_t>(nsamples) * sample_bytes);
    fill_samples(rnd, f.data() + at, f.size() - at);
    return f;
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
