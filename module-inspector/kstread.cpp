#include "kstread.h"

#include <algorithm>
#include <cstring>

namespace kstdump {

namespace {

using kst::channel_offset;
using kst::count_offset;
using kst::maxpat_offset;
using kst::memory_size;
using kst::record_offset;
using kst::zero_offset;

std::string num(std::uint64_t v) {
    return std::to_string(v);
}

instrument parse_record(const u8* r) {
    instrument in;
    static_cast<kst::record&>(in) = kst::load_record(r);
    return in;
}

// The card's memory must be able to hold sample n where its record says,
// without touching another sample. Samples 1 to n-1 were checked before.
void check_place(const module& m, int n) {
    const instrument& s = m.record(n);
    if (!s.placed()) return;
    const u32 at = record_offset(n) + kst::rec::start;
    const std::string who = "sample " + num(n);
    if (s.end < s.start)
        throw malformed(at,
                        who + " ends (" + num(s.end) + ") before it starts (" + num(s.start) + ")");
    if (s.start >= memory_size || s.end > memory_size)
        throw malformed(at, who + " lies outside the card's 1 MiB of sample memory (" +
                                num(s.start) + " to " + num(s.end) + ")");
    if (s.start < kst::reserved)
        throw malformed(at, who + " starts at " + num(s.start) + ", in the reserved first " +
                                num(kst::reserved) + " bytes of the card's memory");
    if (s.length() != 0 && s.start / kst::bank != (s.end - 1) / kst::bank)
        throw malformed(at, who + " crosses a bank boundary (" + num(s.start) + " to " +
                                num(s.end) + ")");
    // The player would loop over the next sample's bytes.
    if (s.looped() && s.loop_end > s.length())
        throw malformed(record_offset(n) + kst::rec::loop_end, who + "'s loop ends at " +
                                                                   num(s.loop_end) + ", past its " +
                                                                   num(s.length()) + " bytes");
    if (s.length() == 0) return;
    for (int k = 1; k < n; ++k) {
        const instrument& o = m.record(k);
        if (!o.placed() || o.length() == 0) continue;
        if (std::max(s.start, o.start) < std::min(s.end, o.end))
            throw malformed(at, who + " (" + num(s.start) + " to " + num(s.end) +
                                    ") overlaps sample " + num(k) + " (" + num(o.start) + " to " +
                                    num(o.end) + ") in the card's memory");
    }
}

// Unpacks one track from pos on; returns the offset just past it.
std::uint64_t read_track(plat::named_source& f, std::uint64_t pos, kst::track& t,
                         const std::string& where) {
    const std::uint64_t size = f.size();
    auto take = [&](std::uint64_t at, plat::bytes buf) {
        if (at > size || buf.size() > size - at)
            throw malformed(at, "the track area runs past the end of the file (in " + where + ")");
        f.read_exact(at, buf);
    };
    int row = 0;
    while (row < kst::rows) {
        u8 first = 0;
        take(pos, plat::bytes(&first, 1));
        int count = 1;
        if (first == kst::repeat_marker) {
            u8 n = 0;
            take(pos + 1, plat::bytes(&n, 1));
            if (n < 2)
                throw malformed(pos + 1, "repeat count " + num(n) + " is below 2 (in " + where +
                                             ", row " + num(row) + ")");
            if (row + n > kst::rows)
                throw malformed(pos + 1, "repeat count " + num(n) + " at row " + num(row) +
                                             " takes the track past 64 rows (in " + where + ")");
            count = n;
            pos += 2;
        }
        std::array<u8, kst::event_size> e;
        take(pos, e);
        pos += kst::event_size;
        const kst::event ev{e[0], e[1], e[2], e[3], e[4]};
        // A player indexes its 31 instruments by this byte.
        if (ev.sample > kst::max_sample)
            throw malformed(pos - kst::event_size + 1, "sample number " + num(ev.sample) +
                                                           " is above 31 (in " + where + ", row " +
                                                           num(row) + ")");
        std::fill_n(t.begin() + row, count, ev);
        row += count;
    }
    return pos;
}

} // namespace

std::size_t module::song_length() const {
    return static_cast<std::size_t>(std::find(orders.begin(), orders.end(), end_of_song) -
                                    orders.begin());
}

bool module::played(int pattern) const {
    const auto end = orders.begin() + static_cast<std::ptrdiff_t>(song_length());
    return std::find(orders.begin(), end, pattern) != end;
}

module read_module(plat::named_source& f) {
    module m;
    m.file_size = f.size();

    std::array<u8, kst::fixed_size> fixed{};
    const std::size_t have =
        static_cast<std::size_t>(std::min<std::uint64_t>(m.file_size, fixed.size()));
    f.read_exact(0, plat::bytes(fixed.data(), have));

    if (have < kst::magic_size || std::memcmp(fixed.data(), kst::magic, kst::magic_size) != 0)
        throw malformed(0, std::string("not a module: it does not begin with ") + kst::magic);
    if (have < kst::fixed_size)
        throw malformed(have, "the file ends inside the fixed part (" + num(have) + " of " +
                                  num(kst::fixed_size) + " bytes)");

    std::copy_n(fixed.begin() + kst::magic_size, kst::text_size, m.title.begin());
    if (fixed[zero_offset] != 0)
        throw malformed(zero_offset,
                        "the byte after the title is " + num(fixed[zero_offset]) + ", not 0");
    m.sample_count = fixed[count_offset];
    if (m.sample_count != kst::samples)
        throw malformed(count_offset, "the sample count is " + num(m.sample_count) + ", not " +
                                          num(kst::samples));

    for (int n = 1; n <= kst::samples; ++n) {
        m.instruments[static_cast<std::size_t>(n - 1)] = parse_record(&fixed[record_offset(n)]);
        check_place(m, n);
    }

    std::copy_n(fixed.begin() + kst::orders_offset, kst::order_count, m.orders.begin());
    m.channel_byte = fixed[channel_offset];
    if (m.channel_byte != kst::channels - 1)
        throw malformed(channel_offset, "the channel byte is " + num(m.channel_byte) + ", not " +
                                            num(kst::channels - 1) + " (4 channels)");
    m.maxpat = fixed[maxpat_offset];
    if (m.maxpat >= kst::max_patterns)
        throw malformed(maxpat_offset, "the pattern byte is " + num(m.maxpat) +
                                           ", above the highest pattern number " +
                                           num(kst::max_patterns - 1));
    // A played pattern beyond maxpat has no tracks; the tracker would play
    // whatever follows the track area.
    for (std::size_t i = 0; i < m.song_length(); ++i)
        if (m.orders[i] > m.maxpat)
            throw malformed(kst::orders_offset + i,
                            "order " + num(i) + " plays pattern " + num(m.orders[i]) +
                                ", but the highest pattern is " + num(m.maxpat));

    m.tracks.resize(static_cast<std::size_t>(kst::channels * m.patterns()));
    std::uint64_t pos = kst::fixed_size;
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p)
            pos = read_track(f, pos, m.tracks[static_cast<std::size_t>(c * m.patterns() + p)],
                             "channel " + num(c) + ", pattern " + num(p));
    m.track_area_size = pos - kst::fixed_size;
    m.sample_data_offset = pos;
    m.sample_data_size = m.file_size - pos;

    // No record holds an offset: a reader finds sample n behind the placed
    // samples before it, so any other size leaves the samples unfindable.
    const std::uint64_t need = placed_bytes(m);
    if (m.sample_data_size != need)
        throw malformed(m.sample_data_size < need ? m.file_size : m.sample_data_offset + need,
                        "the sample data holds " + num(m.sample_data_size) +
                            " bytes, but the placed samples take " + num(need));
    return m;
}

std::array<bank_use, kst::banks> memory_use(const module& m) {
    std::array<bank_use, kst::banks> use{};
    for (int b = 0; b < kst::banks; ++b) use[static_cast<std::size_t>(b)].room = bank_room(b);
    for (const instrument& s : m.instruments)
        if (s.placed() && s.bank() < kst::banks)
            use[static_cast<std::size_t>(s.bank())].used += s.length();
    return use;
}

std::uint64_t placed_bytes(const module& m) {
    std::uint64_t n = 0;
    for (const instrument& s : m.instruments)
        if (s.placed()) n += s.length();
    return n;
}

} // namespace kstdump
