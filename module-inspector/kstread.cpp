#include "kstread.h"

#include "kstwalk.h"

#include <algorithm>

namespace kstdump {

namespace {

[[noreturn]] void fail(const kst::problem_at& p) {
    kst::message text;
    kst::describe(p, text);
    throw malformed(p, std::string(text.view()));
}

} // namespace

std::size_t module::song_length() const {
    return kst::song_length(orders);
}

bool module::played(int pattern) const {
    const auto end = orders.begin() + static_cast<std::ptrdiff_t>(song_length());
    return std::find(orders.begin(), end, pattern) != end;
}

module read_module(plat::named_source& f) {
    kst::layout_of l;
    kst::problem_at why;
    if (!kst::walk_module(f, l, why)) fail(why);
    module m;
    m.file_size = l.file_size;
    m.title = l.title;
    for (std::size_t i = 0; i < l.records.size(); ++i)
        static_cast<kst::record&>(m.instruments[i]) = l.records[i];
    m.orders = l.orders;
    m.sample_count = kst::samples;
    m.channel_byte = kst::channels - 1;
    m.maxpat = l.maxpat;
    m.tracks.resize(static_cast<std::size_t>(kst::channels * m.patterns()));
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p)
            if (!kst::unpack_track(f, l, c, p,
                                   m.tracks[static_cast<std::size_t>(c * m.patterns() + p)], why))
                fail(why);
    m.sample_data_offset = l.sample_data_offset;
    m.sample_data_size = l.sample_data_size;
    m.track_area_size = l.sample_data_offset - kst::fixed_size;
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
