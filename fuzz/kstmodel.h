// A module taken apart into its fields and put together again, for the
// structure-aware mutator of fuzz_kst2mod: a field changes, and the track
// area, the placement and the sample data stay as large as the fields say,
// so that the walk lets most mutants through. Read without the walk: the
// oracle reads the events from here too.
#pragma once

#include "kstfmt.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kstmodel {

using kst::u8;

struct module {
    std::array<u8, kst::records_offset> head{}; // magic, title, zero byte, count
    std::array<kst::record, kst::samples> records{};
    std::array<u8, kst::order_count> orders{};
    u8 channel_byte = kst::channels - 1;
    u8 maxpat = 0;
    std::vector<kst::track> tracks;                 // channel-major, channels x (maxpat + 1)
    std::array<std::vector<u8>, kst::samples> data; // each placed sample's bytes

    int patterns() const { return maxpat + 1; }
    kst::track& track(int c, int p) { return tracks[static_cast<std::size_t>(c * patterns() + p)]; }
    const kst::track& track(int c, int p) const {
        return tracks[static_cast<std::size_t>(c * patterns() + p)];
    }
};

inline bool placed(const kst::record& r) {
    return r.start != 0 || r.end != 0;
}
inline std::uint32_t length(const kst::record& r) {
    return placed(r) && r.end > r.start ? r.end - r.start : 0;
}

// The module's fields, where its fixed part is whole and its tracks can be
// told apart; the sample data as far as it goes, zeros behind.
inline bool parse(const u8* d, std::size_t n, module& m) {
    if (n < kst::fixed_size) return false;
    std::memcpy(m.head.data(), d, m.head.size());
    for (int s = 0; s < kst::samples; ++s)
        m.records[static_cast<std::size_t>(s)] = kst::load_record(d + kst::record_offset(s + 1));
    std::memcpy(m.orders.data(), d + kst::orders_offset, m.orders.size());
    m.channel_byte = d[kst::channel_offset];
    m.maxpat = d[kst::maxpat_offset];
    if (m.maxpat >= kst::max_patterns) return false;
    m.tracks.assign(static_cast<std::size_t>(kst::channels * m.patterns()), {});
    std::size_t at = kst::fixed_size;
    for (auto& t : m.tracks)
        for (int r = 0; r < kst::rows;) {
            int count = 1;
            if (at < n && d[at] == kst::repeat_marker) {
                if (at + 1 >= n || d[at + 1] < 2 || r + d[at + 1] > kst::rows) return false;
                count = d[at + 1];
                at += 2;
            }
            if (at + kst::event_size > n) return false;
            const u8* e = d + at;
            for (int k = 0; k < count; ++k)
                t[static_cast<std::size_t>(r++)] = kst::event{e[0], e[1], e[2], e[3], e[4]};
            at += kst::event_size;
        }
    // Records that claim far more than the file holds are no module's.
    std::uint64_t claimed = 0;
    for (const kst::record& r : m.records) claimed += length(r);
    if (claimed > n - at + 65536) return false;
    for (int s = 0; s < kst::samples; ++s) {
        auto& b = m.data[static_cast<std::size_t>(s)];
        b.assign(length(m.records[static_cast<std::size_t>(s)]), 0);
        const std::size_t have = at < n ? std::min(b.size(), n - at) : 0;
        if (have != 0) std::memcpy(b.data(), d + at, have);
        at += b.size();
    }
    return true;
}

// Runs of 2 or more alike as repeat items, where runs says so.
inline std::vector<u8> bytes(const module& m, bool runs = true) {
    std::vector<u8> f(kst::fixed_size);
    std::memcpy(f.data(), m.head.data(), m.head.size());
    for (int s = 0; s < kst::samples; ++s)
        kst::store_record(f.data() + kst::record_offset(s + 1),
                          m.records[static_cast<std::size_t>(s)]);
    std::memcpy(f.data() + kst::orders_offset, m.orders.data(), m.orders.size());
    f[kst::channel_offset] = m.channel_byte;
    f[kst::maxpat_offset] = m.maxpat;
    for (const auto& t : m.tracks)
        for (std::size_t r = 0; r < t.size();) {
            std::size_t k = 1;
            while (runs && r + k < t.size() && t[r + k] == t[r]) ++k;
            if (k >= 2) f.insert(f.end(), {kst::repeat_marker, static_cast<u8>(k)});
            const kst::event& e = t[r];
            f.insert(f.end(), {e.note, e.sample, e.effects, e.lowparam, e.highparam});
            r += k;
        }
    for (const auto& b : m.data) f.insert(f.end(), b.begin(), b.end());
    return f;
}

// Each sample of data.size() bytes placed after the one before, in the
// bank it fits whole; none left where the memory is full. Loops kept
// inside.
inline void place(module& m) {
    std::uint32_t cursor = kst::reserved;
    for (int s = 0; s < kst::samples; ++s) {
        kst::record& r = m.records[static_cast<std::size_t>(s)];
        auto& b = m.data[static_cast<std::size_t>(s)];
        if (!placed(r)) {
            b.clear();
            continue;
        }
        const auto len = static_cast<std::uint32_t>(b.size());
        if (cursor % kst::bank + len > kst::bank - 1) cursor = (cursor / kst::bank + 1) * kst::bank;
        if (len > kst::bank - 1 || cursor + len > kst::memory_size) {
            r.start = r.end = 0;
            b.clear();
            continue;
        }
        r.start = cursor;
        r.end = cursor + len;
        cursor += len;
        if (r.loop_end > len) r.loop_end = len;
        if (r.loop_start > r.loop_end) r.loop_start = r.loop_end;
    }
}

// What the walk refuses, set right: a mutant of a refused module then
// walks again, unless the mutation itself breaks it.
inline void repair(module& m) {
    std::memcpy(m.head.data(), kst::magic, kst::magic_size);
    m.head[kst::zero_offset] = 0;
    m.head[kst::count_offset] = kst::samples;
    m.channel_byte = kst::channels - 1;
    for (u8& o : m.orders)
        if (o != kst::end_of_song && o > m.maxpat) o = m.maxpat;
    for (auto& t : m.tracks)
        for (auto& e : t)
            if (e.sample > kst::max_sample) e.sample &= kst::max_sample;
    for (std::size_t s = 0; s < m.records.size(); ++s)
        if (placed(m.records[s]) && m.records[s].end < m.records[s].start) m.data[s].clear();
    place(m);
}

// One field changed, as a writer of modules might set it: mostly values
// the walk takes, now and then one it refuses.
inline void mutate(module& m, std::minstd_rand& g) {
    auto pick = [&g](std::uint32_t n) { return static_cast<std::uint32_t>(g() % n); };
    auto byte = [&] { return static_cast<u8>(pick(256)); };
    auto event = [&](kst::event& e) {
        switch (pick(6)) {
        case 0: {
            const std::uint32_t k = pick(8);
            e.note = static_cast<u8>(k == 0  ? 0
                                     : k < 5 ? 12 + pick(37)
                                     : k < 7 ? 1 + pick(60)
                                             : pick(0xFC));
            break;
        }
        case 1:
            e.sample = static_cast<u8>(pick(16) == 0 ? byte() : pick(32));
            break;
        case 2: {
            constexpr u8 codes[] = {kst::porta_slide, kst::vibrato_slide, 0xE0, 0x0C, 0x5C};
            e.effects = pick(3) == 0 ? codes[pick(5)] | static_cast<u8>(pick(2) ? 0 : pick(16))
                                     : static_cast<u8>(pick(4) ? pick(16) : byte());
            if (pick(2)) e.highparam = kst::opening_param;
            break;
        }
        case 3:
            e.lowparam = pick(2) ? byte() : static_cast<u8>(kst::volume_base + pick(70) - 3);
            break;
        case 4:
            e.highparam = byte();
            break;
        default:
            e = kst::event{};
        }
    };
    switch (pick(10)) {
    case 0:
    case 1:
    case 2: { // an event, or a run of one
        kst::track& t = m.track(static_cast<int>(pick(4)), static_cast<int>(pick(m.patterns())));
        const std::uint32_t r = pick(64), n = pick(4) ? 1 : 1 + pick(64 - r);
        event(t[r]);
        for (std::uint32_t k = 1; k < n; ++k) t[r + k] = t[r];
        break;
    }
    case 3: { // an order entry
        const std::uint32_t i = pick(4) ? pick(m.patterns() + 4) : pick(kst::order_count);
        m.orders[i] = static_cast<u8>(pick(8) == 0 ? byte()
                                      : pick(4)    ? pick(m.patterns())
                                                   : kst::end_of_song);
        break;
    }
    case 4: { // a pattern more or fewer
        const bool more = m.maxpat + 1 < kst::max_patterns && (m.maxpat == 0 || pick(2));
        const int had = m.patterns(), now = more ? had + 1 : had - (m.maxpat > 0 ? 1 : 0);
        std::vector<kst::track> t(static_cast<std::size_t>(kst::channels * now));
        for (int c = 0; c < kst::channels; ++c)
            for (int p = 0; p < now && p < had; ++p)
                t[static_cast<std::size_t>(c * now + p)] = m.track(c, p);
        m.tracks = std::move(t);
        m.maxpat = static_cast<u8>(now - 1);
        for (auto& o : m.orders)
            if (o != kst::end_of_song && o > m.maxpat && pick(4)) o = m.maxpat;
        break;
    }
    case 5:
    case 6: { // a record's field
        kst::record& r = m.records[pick(kst::samples)];
        const std::uint32_t len = length(r);
        switch (pick(5)) {
        case 0:
            r.volume = pick(4) ? static_cast<u8>(kst::volume_base + pick(65)) : byte();
            break;
        case 1:
            r.loop_flags ^= kst::loop_on;
            break;
        case 2:
            r.loop_start = len ? pick(len + 1) : 0;
            break;
        case 3:
            r.loop_end = len ? pick(len + 1) : 0;
            if (pick(16) == 0) r.loop_end = len + 1 + pick(9);
            break;
        default:
            r.name[pick(kst::text_size)] = pick(2) ? ' ' : static_cast<u8>(33 + pick(94));
        }
        break;
    }
    case 7: { // a sample's length, or its place
        const std::uint32_t s = pick(kst::samples);
        kst::record& r = m.records[s];
        const std::uint32_t k = pick(16);
        const std::uint32_t len = k < 10   ? pick(600)
                                  : k < 14 ? pick(9000)
                                  : k < 15 ? 65536 + pick(1200)
                                           : 131070 + pick(3);
        if (!placed(r) || pick(8) != 0) {
            r.start = kst::reserved;
            r.end = 1;
            m.data[s].resize(len, static_cast<u8>(pick(256)));
        } else {
            r.start = r.end = 0;
        }
        place(m);
        break;
    }
    case 8: { // a sample byte
        auto& b = m.data[pick(kst::samples)];
        if (!b.empty()) b[pick(static_cast<std::uint32_t>(b.size()))] = byte();
        break;
    }
    default: // the title, or rarely a byte the walk refuses
        if (pick(8) == 0)
            m.head[kst::title_offset + kst::text_size + pick(2)] ^= static_cast<u8>(1 + pick(255));
        else if (pick(16) == 0)
            m.channel_byte = byte();
        else
            m.head[kst::title_offset + pick(kst::text_size)] =
                pick(2) ? ' ' : static_cast<u8>(33 + pick(94));
    }
}

} // namespace kstmodel
