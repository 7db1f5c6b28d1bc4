// Helpers shared by the core and the command-line tests: WAVE files built in
// memory and the .GUS bytes expected from them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace wavetest {

using u8 = std::uint8_t;

// Pseudo-random bytes: a swapped pair, a shifted block or a missed inversion
// all show in them, which runs of equal bytes would hide.
inline std::vector<u8> noise(std::size_t n, std::uint32_t seed = 1) {
    std::vector<u8> d(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : d) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<u8>(x >> 24);
    }
    return d;
}

// A canonical 44-byte PCM WAVE header for data_size bytes of samples.
inline std::vector<u8> wave_header(std::size_t data_size, int channels = 1, int bits = 16) {
    const std::uint32_t rate = 22050;
    const auto align = static_cast<std::uint32_t>(channels * bits / 8);
    std::vector<u8> f(44);
    auto tag = [&f](std::size_t at, const char* s) { std::memcpy(f.data() + at, s, 4); };
    auto le = [&f](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<u8>(v >> (8 * i));
    };
    tag(0, "RIFF");
    le(4, static_cast<std::uint32_t>(36 + data_size), 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    le(16, 16, 4);
    le(20, 1, 2);
    le(22, static_cast<std::uint32_t>(channels), 2);
    le(24, rate, 4);
    le(28, rate * align, 4);
    le(32, align, 2);
    le(34, static_cast<std::uint32_t>(bits), 2);
    tag(36, "data");
    le(40, static_cast<std::uint32_t>(data_size), 4);
    return f;
}

inline std::vector<u8> wave(const std::vector<u8>& data) {
    const std::vector<u8> h = wave_header(data.size());
    std::vector<u8> f(h.size() + data.size());
    std::copy(h.begin(), h.end(), f.begin());
    std::copy(data.begin(), data.end(), f.begin() + static_cast<std::ptrdiff_t>(h.size()));
    return f;
}

// A RIFF file chunk by chunk, for headers other than the canonical one:
// riff().fmt(1, 2, 16).chunk("LIST", 26).data(noise(100)).bytes().
class riff {
  public:
    explicit riff(const char* form = "WAVE") : f_{'R', 'I', 'F', 'F', 0, 0, 0, 0} {
        // Byte by byte: gcc 12 sees a false overflow in a ranged insert here.
        for (int i = 0; i < 4; ++i) f_.push_back(static_cast<u8>(form[i]));
    }
    riff& chunk(const char* id, std::vector<u8> body) {
        f_.insert(f_.end(), id, id + 4);
        put32(static_cast<std::uint32_t>(body.size()));
        const bool odd = body.size() % 2 != 0;
        f_.insert(f_.end(), body.begin(), body.end());
        if (odd) f_.push_back(0); // the pad byte
        return *this;
    }
    riff& chunk(const char* id, std::size_t n) { return chunk(id, std::vector<u8>(n, 0x11)); }
    // A 16-byte fmt chunk, or the 40-byte extensible one with subformat sub.
    riff& fmt(int tag, int channels, int bits, int sub = -1) {
        std::vector<u8> b;
        auto le = [&b](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
        };
        const auto align = static_cast<std::uint32_t>(channels * ((bits + 7) / 8));
        le(static_cast<std::uint32_t>(tag), 2);
        le(static_cast<std::uint32_t>(channels), 2);
        le(rate_, 4);
        le(rate_ * align, 4);
        le(align, 2);
        le(static_cast<std::uint32_t>(bits), 2);
        if (sub >= 0) {
            le(22, 2);                               // extension size
            le(static_cast<std::uint32_t>(bits), 2); // valid bits
            le(channels == 1 ? 4 : 3, 4);            // speaker mask
            le(static_cast<std::uint32_t>(sub), 2);  // the GUID's first two bytes
            for (u8 g : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                         0x9B, 0x71})
                b.push_back(g);
        }
        return chunk("fmt ", b);
    }
    // The sample rate of the fmt chunks that follow.
    riff& rate(std::uint32_t r) {
        rate_ = r;
        return *this;
    }
    riff& data(const std::vector<u8>& d) { return chunk("data", d); }
    // A data chunk header that claims size bytes, and the bytes d.
    riff& data(std::uint32_t size, const std::vector<u8>& d) {
        f_.insert(f_.end(), {'d', 'a', 't', 'a'});
        put32(size);
        f_.insert(f_.end(), d.begin(), d.end());
        return *this;
    }
    std::vector<u8> bytes() const {
        std::vector<u8> f = f_;
        const auto n = static_cast<std::uint32_t>(f.size() - 8);
        for (int i = 0; i < 4; ++i)
            f[4 + static_cast<std::size_t>(i)] = static_cast<u8>(n >> (8 * i));
        return f;
    }

  private:
    void put32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f_.push_back(static_cast<u8>(v >> (8 * i)));
    }
    std::vector<u8> f_;
    std::uint32_t rate_ = 22050;
};

// The .GUS sample of a whole file, byte by byte: byte m is file byte m + 44
// with its top bit inverted when m is even, file byte m + 42 when m is odd.
inline std::vector<u8> expected(const std::vector<u8>& file) {
    std::vector<u8> g(file.size() < 44 ? 0 : file.size() - 44);
    for (std::size_t m = 0; m < g.size(); ++m)
        g[m] = m % 2 == 0 ? static_cast<u8>(file[m + 44] ^ 0x80) : file[m + 42];
    return g;
}

// The .GUS sample of a canonical 16-bit mono WAVE of these samples: what
// any other form of the same sound must convert to.
inline std::vector<u8> expected_of(const std::vector<std::int16_t>& s) {
    std::vector<u8> d;
    for (std::int16_t v : s) {
        d.push_back(static_cast<u8>(v));
        d.push_back(static_cast<u8>(static_cast<std::uint16_t>(v) >> 8));
    }
    return expected(wave(d));
}

// The samples a .GUS sample holds, read back: sample k is its byte 2k with
// the top bit inverted and byte 2k + 3. The last sample's high byte is not
// in the file; it is taken as the sign of its low byte, so compare it with
// care.
inline std::vector<std::int16_t> samples_in(const std::vector<u8>& g) {
    std::vector<std::int16_t> s(g.size() / 2);
    for (std::size_t k = 0; k < s.size(); ++k) {
        const u8 lo = static_cast<u8>(g[2 * k] ^ 0x80);
        const u8 hi = 2 * k + 3 < g.size() ? g[2 * k + 3] : (lo & 0x80 ? 0xFF : 0);
        s[k] = static_cast<std::int16_t>(lo | hi << 8);
    }
    return s;
}

// The 16-bit samples of a WAVE file's data chunk (sox's 16-bit mono
// output, say), to the end of the file.
inline std::vector<std::int16_t> data_samples(const std::vector<u8>& wav) {
    std::size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(wav.data() + at, "data", 4) != 0)
        at += 8 + (wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                   static_cast<std::size_t>(wav[at + 7]) << 24);
    std::vector<std::int16_t> s;
    for (at += 8; at + 1 < wav.size(); at += 2)
        s.push_back(static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
    return s;
}

// A .GUS sample that holds want within 1 per sample, and is exactly as long,
// its second byte the top byte of the data size (of the last sample only
// the low byte is in the file); or where it first does not.
inline ::testing::AssertionResult holds_within_one(const std::vector<u8>& gus,
                                                   const std::vector<std::int16_t>& want) {
    if (gus.size() != 2 * want.size())
        return ::testing::AssertionFailure()
               << gus.size() << " bytes for " << want.size() << " samples";
    if (want.empty()) return ::testing::AssertionSuccess();
    if (gus[1] != static_cast<u8>((2 * want.size()) >> 24))
        return ::testing::AssertionFailure() << "byte 1 is " << int{gus[1]};
    const auto got = samples_in(gus);
    std::size_t off = 0, first = 0;
    for (std::size_t k = 0; k + 1 < got.size(); ++k)
        if (std::abs(got[k] - want[k]) > 1 && off++ == 0) first = k;
    if (off)
        return ::testing::AssertionFailure() << off << " samples differ, the first " << first
                                             << ": " << got[first] << ", want " << want[first];
    if (std::abs((got.back() & 0xFF) - (want.back() & 0xFF)) % 254 > 1)
        return ::testing::AssertionFailure() << "the last sample's low byte differs";
    return ::testing::AssertionSuccess();
}

// Equal bytes, or where they first differ (gtest would print every byte).
inline ::testing::AssertionResult same_bytes(const std::vector<u8>& got,
                                             const std::vector<u8>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " bytes, want " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{got[i]} << ", want " << int{want[i]};
    return ::testing::AssertionSuccess();
}

} // namespace wavetest
