// A small reader of the module, written apart from the converter so that
// what the converter wrote is checked by code that shares none of its
// assumptions. Used by the corpus tests and the fuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

using event5 = std::array<std::uint8_t, 5>; // note, sample, effects, lowparam, highparam
using track64 = std::array<event5, 64>;

struct kst_record {
    std::string name; // 32 bytes as stored, padding included
    std::uint32_t loop_start = 0, loop_end = 0, start = 0, end = 0;
    std::uint8_t volume = 0, loop_flags = 0;
};

struct kst_module {
    std::string magic, title;
    unsigned zero = 0, sample_count = 0, channel_byte = 0, maxpat = 0;
    std::array<kst_record, 31> records;
    std::array<std::uint8_t, 256> orders{};
    std::vector<track64> tracks; // channel by channel, pattern 0 to maxpat in each
    std::size_t sample_data = 0; // offset of the first sample byte

    const event5& at(unsigned channel, unsigned pattern, unsigned row) const {
        return tracks[channel * (maxpat + 1) + pattern][row];
    }
};

struct kst_malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace kstdecode_detail {

inline std::uint32_t le32(std::span<const std::uint8_t> m, std::size_t at) {
    return static_cast<std::uint32_t>(m[at]) | static_cast<std::uint32_t>(m[at + 1]) << 8 |
           static_cast<std::uint32_t>(m[at + 2]) << 16 |
           static_cast<std::uint32_t>(m[at + 3]) << 24;
}

inline std::string str(std::span<const std::uint8_t> m, std::size_t at, std::size_t n) {
    return std::string(m.begin() + static_cast<std::ptrdiff_t>(at),
                       m.begin() + static_cast<std::ptrdiff_t>(at + n));
}

} // namespace kstdecode_detail

// Unpacks `count` tracks from `at` on: each item is 0xFC, a count and an
// event, or a plain event; a track is complete at exactly 64 events.
// Returns the offset just past the last track.
inline std::size_t unpack_tracks(std::span<const std::uint8_t> m, std::size_t at, std::size_t count,
                                 std::vector<track64>& out) {
    auto need = [&](std::size_t n, std::size_t t) {
        if (at > m.size() || m.size() - at < n)
            throw kst_malformed("track " + std::to_string(t) + " runs past the end of the file");
    };
    for (std::size_t t = 0; t < count; ++t) {
        track64 tr{};
        std::size_t row = 0;
        while (row < 64) {
            need(1, t);
            std::size_t n = 1;
            if (m[at] == 0xFC) {
                need(2, t);
                n = m[at + 1];
                if (n < 2 || row + n > 64)
                    throw kst_malformed("track " + std::to_string(t) + " row " +
                                        std::to_string(row) + ": repeat count " +
                                        std::to_string(n));
                at += 2;
            }
            need(5, t);
            event5 e;
            for (std::size_t i = 0; i < 5; ++i) e[i] = m[at + i];
            at += 5;
            for (std::size_t i = 0; i < n; ++i) tr[row++] = e;
        }
        out.push_back(tr);
    }
    return at;
}

// The fixed part and the track area; the sample data is what follows.
inline kst_module decode_module(std::span<const std::uint8_t> m) {
    using namespace kstdecode_detail;
    constexpr std::size_t fixed = 2291;
    if (m.size() < fixed)
        throw kst_malformed("shorter than the fixed part (" + std::to_string(m.size()) + " bytes)");
    kst_module k;
    k.magic = str(m, 0, 15);
    k.title = str(m, 15, 32);
    k.zero = m[47];
    k.sample_count = m[48];
    for (std::size_t n = 0; n < 31; ++n) {
        std::size_t r = 49 + 64 * n;
        kst_record& rec = k.records[n];
        rec.name = str(m, r, 32);
        if (str(m, r + 32, 12) != std::string(12, ' '))
            throw kst_malformed("record " + std::to_string(n + 1) + ": no spaces at 32");
        rec.loop_start = le32(m, r + 44);
        rec.loop_end = le32(m, r + 48);
        rec.start = le32(m, r + 52);
        rec.end = le32(m, r + 56);
        rec.volume = m[r + 60];
        rec.loop_flags = m[r + 61];
        if (m[r + 62] != 0 || m[r + 63] != 0)
            throw kst_malformed("record " + std::to_string(n + 1) + ": no zero word at 62");
    }
    for (std::size_t i = 0; i < 256; ++i) k.orders[i] = m[2033 + i];
    k.channel_byte = m[2289];
    k.maxpat = m[2290];
    k.sample_data = unpack_tracks(m, fixed, 4 * (k.maxpat + std::size_t{1}), k.tracks);
    return k;
}

} // namespace testing_support
