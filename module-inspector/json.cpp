#include "json.h"

#include <cstdarg>
#include <cstdio>

namespace kstdump {

namespace {

using ull = unsigned long long; // what %llu takes

#if defined(__MINGW32__)
// MinGW's printf checks follow the system runtime unless told otherwise.
__attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void add(std::string& out, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

std::uint64_t unpacked_size(const module& m) {
    return m.tracks.size() * kst::rows * kst::event_size;
}

// JSON strings carry the module's bytes one to one: printable ASCII as
// itself, every other byte as the code point of the same value.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            add(out, "\\u%04x", c);
        }
    }
    return out + '"';
}

std::string played_list(const kst::layout_of& m) {
    std::string s;
    for (u32 i = 0; i < m.song_length(); ++i) add(s, "%s%u", i ? ", " : "", m.orders[i]);
    return s;
}

// The numbers of the samples that got no place, as "8, 9".
std::string unplaced(const kst::layout_of& m) {
    std::string s;
    for (int n = 1; n <= kst::samples; ++n)
        if (!kst::placed(m.sample(n))) add(s, "%s%d", s.empty() ? "" : ", ", n);
    return s;
}

} // namespace

std::string json(const module& d) {
    const kst::layout_of& m = d.layout;
    std::string out = "{\n";
    add(out, "  \"size\": %llu,\n", ull(m.file_size));
    add(out, "  \"magic\": \"%s\",\n", kst::magic);
    out += "  \"title\": " + quoted(trimmed(m.title)) + ",\n";
    add(out, "  \"channels\": %d,\n", kst::channels);
    add(out, "  \"maxpat\": %u,\n", m.maxpat);
    out += "  \"orders\": [" + played_list(m) + "],\n";

    out += "  \"instruments\": [\n";
    for (int n = 1; n <= kst::samples; ++n) {
        const kst::record& s = m.sample(n);
        add(out, "    {\"number\": %d, \"name\": %s, \"placed\": %s, ", n,
            quoted(trimmed(s.name)).c_str(), kst::placed(s) ? "true" : "false");
        if (kst::placed(s))
            add(out, "\"length\": %u, \"bank\": %d, ", kst::length(s), bank_of(s));
        else
            out += "\"length\": null, \"bank\": null, ";
        add(out,
            "\"start\": %u, \"end\": %u, \"loop_start\": %u, \"loop_end\": %u, \"loop\": %s, "
            "\"loop_flags\": %u, \"volume\": %u}%s\n",
            s.start, s.end, s.loop_start, s.loop_end, kst::looped(s) ? "true" : "false",
            s.loop_flags, s.volume, n < kst::samples ? "," : "");
    }
    out += "  ],\n";

    out += "  \"memory\": {\"banks\": [";
    const auto use = memory_use(m);
    for (int b = 0; b < kst::banks; ++b)
        add(out, "%s{\"bank\": %d, \"used\": %u, \"room\": %u}", b ? ", " : "", b,
            use[static_cast<std::size_t>(b)].used, use[static_cast<std::size_t>(b)].room);
    out += "], \"not_placed\": [";
    out += unplaced(m);
    out += "]},\n";

    add(out,
        "  \"track_area\": {\"offset\": %u, \"tracks\": %zu, \"packed_size\": %llu, "
        "\"unpacked_size\": %llu},\n",
        kst::fixed_size, d.tracks.size(), ull(m.track_area_size()), ull(unpacked_size(d)));
    add(out, "  \"sample_data\": {\"offset\": %llu, \"size\": %llu, \"placed_bytes\": %llu},\n",
        ull(m.sample_data_offset), ull(m.sample_data_size), ull(kst::placed_bytes(m)));

    // Events as [note, sample, effects, lowparam, highparam], rows 0 to 63.
    out += "  \"tracks\": [\n";
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p) {
            add(out, "    {\"channel\": %d, \"pattern\": %d, \"events\": [", c, p);
            const kst::track& t = d.track(c, p);
            for (int r = 0; r < kst::rows; ++r) {
                const kst::event& e = t[static_cast<std::size_t>(r)];
                add(out, "%s[%u, %u, %u, %u, %u]", r ? ", " : "", e.note, e.sample, e.effects,
                    e.lowparam, e.highparam);
            }
            const bool last = c == kst::channels - 1 && p == m.patterns() - 1;
            out += last ? "]}\n" : "]},\n";
        }
    out += "  ]\n}\n";
    return out;
}

} // namespace kstdump
