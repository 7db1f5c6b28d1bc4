/*
 * Writes a walked module to a console as one JSON document. The helpers only append text to the
 * shared line ln; json decides the order and calls put_line, which sends the line and empties it,
 * so anything left in ln beforehand would come out ahead of the document. Header facts,
 * instruments and bank use come from the layout, while events are read again from the source, one
 * track at a time into the one static track.
 */
#include "json.h"

#include "lines.h"
#include "quoting.h"
#include "view.h"

namespace kstdump {

namespace {

using lines::ln;
using lines::put_line;

// The track in hand: not on the DOS program's 8 KiB stack.
KST_PER_WORKER constinit kst::track track{};

// JSON strings carry the module's bytes one to one: printable ASCII as
// itself, every other byte as the code point of the same value.
void quoted(std::string_view s) {
    ln << "\"";
    for (const char& ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            ln << "\\" << std::string_view(&ch, 1);
        else if (c >= 0x20 && c < 0x7F)
            ln << std::string_view(&ch, 1);
        else
            ln << "\\u" << plat::hex{c, 4, true};
    }
    ln << "\"";
}

const char* boolean(bool b) {
    return b ? "true" : "false";
}

// Appends the array element for sample n, counted from 1, and leaves sending it to the caller.
// Only entry 31 goes without a comma, as JSON allows none after the last.
void instrument(const kst::layout_of& m, int n) {
    const kst::record& s = m.sample(n);
    ln << "    {\"number\": " << static_cast<u32>(n) << ", \"name\": ";
    quoted(kst::unpadded(s.name));
    ln << ", \"placed\": " << boolean(kst::placed(s)) << ", ";
    // A sample that is not placed still has both keys, as null, so every entry has the same shape.
    if (kst::placed(s))
        ln << "\"length\": " << kst::length(s) << ", \"bank\": " << static_cast<u32>(bank_of(s))
           << ", ";
    else
        ln << "\"length\": null, \"bank\": null, ";
    ln << "\"start\": " << s.start << ", \"end\": " << s.end << ", \"loop_start\": " << s.loop_start
       << ", \"loop_end\": " << s.loop_end << ", \"loop\": " << boolean(kst::looped(s))
       << ", \"loop_flags\": " << u32{s.loop_flags} << ", \"volume\": " << u32{s.volume}
       << ", \"mod_volume\": " << u32{kst::mod_volume(s.volume)}
       << (n < kst::samples ? "},\n" : "}\n");
}

void memory(const kst::layout_of& m) {
    ln << "  \"memory\": {\"banks\": [";
    // Room leaves out the bytes never given out: 262111 for bank 0 (262144 - 1 - 32), 262143 for
    // the others.
    const auto use = memory_use(m);
    for (int b = 0; b < kst::banks; ++b)
        ln << (b ? ", " : "") << "{\"bank\": " << static_cast<u32>(b)
           << ", \"used\": " << use[static_cast<std::size_t>(b)].used
           << ", \"room\": " << use[static_cast<std::size_t>(b)].room << "}";
    ln << "], \"not_placed\": [";
    bool any = false;
    for (int n = 1; n <= kst::samples; ++n)
        if (!kst::placed(m.sample(n))) {
            // The first number listed may be any sample, so any, not n, decides the comma.
            ln << (any ? ", " : "") << static_cast<u32>(n);
            any = true;
        }
    ln << "]},\n";
}

} // namespace

bool json(plat::source& f, const kst::layout_of& m, std::string_view file, plat::console& out,
          kst::problem_at& why) {
    // The name as the user gave it. A DOS name, of at most 128 bytes in the
    // codepage, goes as the texts do; the host's, of any length, in pieces,
    // its UTF-8 kept.
    ln << "{\n  \"file\": ";
#ifdef KST_FOR_DOS
    quoted(file);
#else
    plat::json_string(file, [&](std::string_view s) {
        // put_line adds no line end, so a name sent in several pieces is still one JSON string.
        if (ln.view().size() + s.size() > lines::longest) put_line(out);
        ln << s;
    });
#endif
    ln << ",\n  \"size\": " << m.file_size << ",\n  \"magic\": \"" << kst::magic
       << "\",\n  \"title\": ";
    quoted(kst::unpadded(m.title));
    ln << ",\n  \"channels\": " << static_cast<u32>(kst::channels)
       << ",\n  \"maxpat\": " << u32{m.maxpat} << ",\n";
    put_line(out);
    ln << "  \"orders\": [";
    // Stops before the first 0xFF. Even 256 orders at five characters each, 1280, fit the line.
    for (u32 i = 0; i < m.song_length(); ++i) ln << (i ? ", " : "") << u32{m.orders[i]};
    ln << "],\n  \"instruments\": [\n";
    put_line(out);
    for (int n = 1; n <= kst::samples; ++n) {
        instrument(m, n);
        put_line(out);
    }
    ln << "  ],\n";
    memory(m);
    const u32 tracks = static_cast<u32>(kst::channels * m.patterns());
    // Ten patterns make 40 tracks, 40 * 64 * 5 = 12800 bytes unpacked.
    ln << "  \"track_area\": {\"offset\": " << kst::fixed_size << ", \"tracks\": " << tracks
       << ", \"packed_size\": " << m.track_area_size()
       << ", \"unpacked_size\": " << tracks * kst::rows * kst::event_size << "},\n";
    ln << "  \"sample_data\": {\"offset\": " << m.sample_data_offset
       << ", \"size\": " << m.sample_data_size << ", \"placed_bytes\": " << kst::placed_bytes(m)
       << "},\n";
    // Events as [note, sample, effects, lowparam, highparam], rows 0 to 63,
    // and beside them as a MOD holds them: [effect, parameter, mark].
    ln << "  \"tracks\": [\n";
    put_line(out);
    // Channel by channel: the track of channel c and pattern p is element c * patterns + p.
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p) {
            // Lines already sent stay sent, so after false the output is an unfinished document.
            if (!kst::unpack_track(f, m, c, p, track, why)) return false;
            ln << "    {\"channel\": " << static_cast<u32>(c)
               << ", \"pattern\": " << static_cast<u32>(p) << ", \"events\": [";
            for (int r = 0; r < kst::rows; ++r) {
                const kst::event& e = track[static_cast<std::size_t>(r)];
                ln << (r ? ", [" : "[") << u32{e.note} << ", " << u32{e.sample} << ", "
                   << u32{e.effects} << ", " << u32{e.lowparam} << ", " << u32{e.highparam} << "]";
            }
            ln << "],\n";
            // Sent here because both lists can come to 64 * 27 + 64 * 18 = 2880 characters, more
            // than the 1792 ln holds.
            put_line(out);
            ln << "     \"mod_events\": [";
            for (int r = 0; r < kst::rows; ++r) {
                const kst::mod_event e =
                    kst::as_mod(track[static_cast<std::size_t>(r)], m.opening_row(p, r));
                ln << (r ? ", [" : "[") << u32{e.cell.effect} << ", " << u32{e.cell.param} << ", "
                   << boolean(e.mark) << "]";
            }
            // The last track is the last pattern of channel 3, and takes no comma.
            const bool last = c == kst::channels - 1 && p == m.patterns() - 1;
            ln << (last ? "]}\n" : "]},\n");
            put_line(out);
        }
    ln << "  ]\n}\n";
    put_line(out);
    return true;
}

} // namespace kstdump
