// Reads a whole module and checks it on the way: every offset is tested
// before it is read, and the first thing that is wrong ends the reading
// with its file offset. Nothing here trusts the file or writes anything.
#pragma once

#include "kstfmt.h"
#include "kstwalk.h"
#include "posfile.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kstdump {

using kst::u16;
using kst::u32;
using kst::u8;

// One 64-byte instrument record, its fields as the file holds them.
// The record's facts are the reader's (kstwalk.h).
struct instrument : kst::record {
    bool placed() const { return kst::placed(*this); }
    u32 length() const { return kst::length(*this); } // placed samples only
    int bank() const { return static_cast<int>(start / kst::bank); }
    bool looped() const { return kst::looped(*this); }
    static constexpr u8 loop_on = kst::loop_on;
};

struct module {
    std::uint64_t file_size = 0;
    kst::text title{};
    std::array<instrument, kst::samples> instruments{}; // samples 1 to 31
    std::array<u8, kst::order_count> orders{};
    u8 sample_count = 0;
    u8 channel_byte = 0;
    u8 maxpat = 0;
    std::vector<kst::track> tracks; // 4 x (maxpat + 1), channel-major
    std::uint64_t track_area_size = 0;
    std::uint64_t sample_data_offset = 0;
    std::uint64_t sample_data_size = 0;

    const instrument& record(int n) const { // n counts from 1, as samples do
        return instruments[static_cast<std::size_t>(n - 1)];
    }
    int patterns() const { return maxpat + 1; }
    const kst::track& track(int channel, int pattern) const {
        return tracks[static_cast<std::size_t>(channel * patterns() + pattern)];
    }
    // The entries before the first 0xFF: what the tracker plays.
    std::size_t song_length() const;
    bool played(int pattern) const;
};

// The first problem found in a module, and where in the file it stands.
struct malformed : std::runtime_error {
    malformed(const kst::problem_at& p, const std::string& what)
        : std::runtime_error(what), offset(p.offset), problem(p) {}
    std::uint64_t offset;
    kst::problem_at problem;
};

// Reads and checks the whole module. Throws malformed for the first problem,
// std::system_error when the source itself fails.
module read_module(plat::named_source& f);

using kst::bank_room;
using kst::end_of_song;

struct bank_use {
    u32 used = 0; // bytes of the placed samples in this bank
    u32 room = 0;
};
std::array<bank_use, kst::banks> memory_use(const module& m);

// The sample bytes the placed samples account for: the whole sample data,
// since samples that got no place leave their bytes out.
std::uint64_t placed_bytes(const module& m);

// A text field without the spaces that pad it.
inline std::string trimmed(const kst::text& t) {
    return std::string(kst::unpadded(t));
}

} // namespace kstdump
