/*
 * Turns a module already read and unpacked into text: a report, a grid of its patterns or a JSON
 * document. Each of the three builds one string, mostly through add, which appends printf-style,
 * and takes its facts from the layout and its events from the unpacked tracks. Small helpers
 * format a cell, a bar or a list, and the report and the JSON share the lists of orders and
 * unplaced samples. Nothing is written out here and no state is kept between calls.
 */
#include "show.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kstdump {

namespace {

using ull = unsigned long long; // what %llu takes

constexpr int bar_width = 20;
constexpr int named_notes = 60; // the entries of the period table

#if defined(__MINGW32__)
// MinGW's printf checks follow the system runtime unless told otherwise.
__attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void add(std::string& out, const char* format, ...) {
    // The text is formatted twice, once to learn its length and once into place. The first pass
    // uses up args, so the second needs its own copy.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // An empty result or a format error leaves out as it was.
    if (n > 0) {
        const std::size_t at = out.size();
        // The extra byte is for the null that vsnprintf writes at the end; the last resize cuts it
        // off again, so the next add continues right behind the text.
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Names come from DOS: anything outside printable ASCII would reach the
// terminal as control codes or broken UTF-8, so it shows as '.'.
std::string printable(const std::string& s) {
    // Each byte is replaced by one byte, so the length stays the same and column widths measured
    // on the raw name still fit.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
    return out;
}

int percent(u32 used, u32 room) {
    // Half of room is added to round to the nearest: 3 of 8 gives 304 / 8 = 38. The product is 64
    // bits wide, as used * 100 can exceed 32. room must not be zero. 999 of 1000 rounds to 100 and
    // is then lowered to 99.
    int p = static_cast<int>((static_cast<std::uint64_t>(used) * 100 + room / 2) / room);
    // A bank with a few bytes free must not look full.
    if (p == 100 && used < room) p = 99;
    return p;
}

std::string bar(u32 used, u32 room) {
    // Rounds down, so the last cell fills only when used reaches room: 999 of 1000 gives 19 cells,
    // and 10 of 1000 gives 0, raised to 1 below.
    std::uint64_t filled = static_cast<std::uint64_t>(used) * bar_width / room;
    // Without this limit the unsigned bar_width - filled would wrap round to a huge count of
    // dashes.
    if (filled > bar_width) filled = bar_width;
    if (filled == 0 && used != 0) filled = 1; // a bank in use never looks empty
    return std::string(filled, '#') + std::string(bar_width - filled, '-');
}

std::uint64_t unpacked_size(const module& m) {
    return m.tracks.size() * kst::rows * kst::event_size;
}

std::string effect(u8 number, u8 param) {
    // Both must be zero for the dashes: number 0 with parameter 0x37 is still shown, as "037".
    if (number == 0 && param == 0) return "---";
    char s[8];
    std::snprintf(s, sizeof s, "%X%02X", number, param);
    return s;
}

std::string cell(const kst::event& e) {
    // A cell is 14 characters wide whatever it holds, 3 + 2 + 3 + 3 and three spaces, and the
    // grid's headings count on that.
    std::string s = note_name(e.note) + ' ';
    char smp[4];
    std::snprintf(smp, sizeof smp, "%02X", e.sample);
    s += e.sample == 0 ? "--" : smp;
    // The effects byte holds two numbers, the low half going with lowparam and the high half with
    // highparam: 0xA1 with 0x05 and 0x20 shows "105 A20".
    s += ' ' + effect(e.effects & 0x0F, e.lowparam) + ' ' + effect(e.effects >> 4, e.highparam);
    return s;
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

// Gives an empty string for a song without orders, which the report shows as "(none)" and the JSON
// as an empty array.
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
    // Empty when every sample has a place. The same text stands in the report and between the
    // brackets of the JSON array, so it must stay valid for both.
    return s;
}

} // namespace

std::string note_name(u8 note) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0) return "---";
    if (note > named_notes) return "???";
    // Note 0 means none, so the scale starts at 1: 1 is C-0, 13 is C-1, and 60 gives names[11] and
    // 59 / 12 = 4, B-4.
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string report(const module& d, const std::string& file) {
    const kst::layout_of& m = d.layout;
    std::string out;
    add(out, "file      %s\n", file.c_str());
    add(out, "size      %llu bytes\n", ull(m.file_size));
    add(out, "magic     %s\n", kst::magic);
    const std::string title = printable(trimmed(m.title));
    // The padding goes in only when a title follows, so an untitled module leaves no trailing
    // spaces.
    add(out, "title%s%s\n", title.empty() ? "" : "     ", title.c_str());
    add(out, "patterns  %d (0 to %u)\n", m.patterns(), m.maxpat);
    const std::string orders = played_list(m);
    add(out, "orders    %u: %s\n", m.song_length(), orders.empty() ? "(none)" : orders.c_str());
    add(out, "channels  %d\n", kst::channels); // the walk takes no other

    // At least the width of the heading "name"; longer names widen the column for the heading and
    // all rows alike.
    std::size_t width = 4;
    for (const kst::record& s : m.records) width = std::max(width, trimmed(s.name).size());
    // The * in the format takes an int, not a size_t.
    const int w = static_cast<int>(width);
    add(out, "\ninstruments\n");
    add(out, " #  %-*s  length  loop start  loop end  loop  volume  bank    start      end\n", w,
        "name");
    for (int n = 1; n <= kst::samples; ++n) {
        const kst::record& s = m.sample(n);
        const std::string name = printable(trimmed(s.name));
        const char* loop = kst::looped(s) ? "on" : "off";
        // An unplaced sample keeps its loop and volume columns, but has a dash for the length and
        // "not in memory" in place of bank, start and end.
        if (kst::placed(s))
            add(out, "%2d  %-*s  %6u  %10u  %8u  %-4s  %6u  %4d  %7u  %7u\n", n, w, name.c_str(),
                kst::length(s), s.loop_start, s.loop_end, loop, s.volume, bank_of(s), s.start,
                s.end);
        else
            add(out, "%2d  %-*s  %6s  %10u  %8u  %-4s  %6u  not in memory\n", n, w, name.c_str(),
                "-", s.loop_start, s.loop_end, loop, s.volume);
    }

    add(out, "\nsample memory\n");
    const auto use = memory_use(m);
    for (int b = 0; b < kst::banks; ++b) {
        const bank_use& u = use[static_cast<std::size_t>(b)];
        add(out, "bank %d [%s] %3d%%  %6u of %u bytes\n", b, bar(u.used, u.room).c_str(),
            percent(u.used, u.room), u.used, u.room);
    }
    const std::string lost = unplaced(m);
    add(out, "not in memory: %s\n", lost.empty() ? "none" : ("samples " + lost).c_str());

    add(out, "\ntrack area\n");
    add(out, "%zu tracks, %llu bytes packed, %llu unpacked, ratio %.1f:1\n", d.tracks.size(),
        ull(m.track_area_size()), ull(unpacked_size(d)),
        static_cast<double>(unpacked_size(d)) / static_cast<double>(m.track_area_size()));
    add(out, "sample data: %llu bytes at offset %llu, %llu of them in placed samples\n",
        ull(m.sample_data_size), ull(m.sample_data_offset), ull(kst::placed_bytes(m)));
    return out;
}

std::string patterns(const module& d) {
    const kst::layout_of& m = d.layout;
    std::string out;
    // Goes by pattern number, not by song order, so patterns that are never played appear as well.
    for (int p = 0; p < m.patterns(); ++p) {
        std::string at;
        // Collects the positions in the order list, not the pattern numbers: a pattern at orders 0
        // and 3 gets "played at order 0, 3".
        for (u32 i = 0; i < m.song_length(); ++i)
            if (m.orders[i] == p) add(at, "%s%u", at.empty() ? "" : ", ", i);
        add(out, "\npattern %d (%s%s)\n", p, at.empty() ? "not played" : "played at order ",
            at.c_str());
        // Stands above the two-digit row number.
        out += "  ";
        // "channel 0" has 9 characters, and 5 spaces bring it to the 14 of a cell; the last
        // heading needs none.
        for (int c = 0; c < kst::channels; ++c)
            add(out, " | channel %d%s", c, c + 1 < kst::channels ? "     " : "");
        out += '\n';
        for (int r = 0; r < kst::rows; ++r) {
            add(out, "%02d", r);
            for (int c = 0; c < kst::channels; ++c)
                add(out, " | %s", cell(d.track(c, p)[static_cast<std::size_t>(r)]).c_str());
            out += '\n';
        }
    }
    return out;
}

// All tracks are already in d, so unlike the console's version this one has no failure to report
// halfway through.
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
        // Keeps the keys of an unplaced sample, with null as their value, so readers find the same
        // fields in every instrument.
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
    // Channel by channel, the order in which d.tracks holds them.
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p) {
            add(out, "    {\"channel\": %d, \"pattern\": %d, \"events\": [", c, p);
            const kst::track& t = d.track(c, p);
            for (int r = 0; r < kst::rows; ++r) {
                const kst::event& e = t[static_cast<std::size_t>(r)];
                add(out, "%s[%u, %u, %u, %u, %u]", r ? ", " : "", e.note, e.sample, e.effects,
                    e.lowparam, e.highparam);
            }
            // The closing line without a comma belongs to the last pattern of the last channel
            // alone; a comma there would make the JSON invalid.
            const bool last = c == kst::channels - 1 && p == m.patterns() - 1;
            out += last ? "]}\n" : "]},\n";
        }
    out += "  ]\n}\n";
    return out;
}

} // namespace kstdump
