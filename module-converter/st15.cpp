// The 15-sample Soundtracker song: no tag, so the probe weighs every field
// of the header; the decode is the MOD's on the shorter layout.
#include "modread.h"

#include "translate.h"

#include <algorithm>

namespace kst {

namespace {

using mod::st15_layout;

// Soundtracker's titles and names hold text; a byte is suspect when it is
// not 0 and not printable ASCII.
int invalid_bytes(const u8* p, u32 n) {
    int bad = 0;
    for (u32 i = 0; i < n; ++i)
        if (p[i] != 0 && (p[i] < 0x20 || p[i] >= 0x80)) ++bad;
    return bad;
}

// A file without a tag is a 15-sample Soundtracker song only when every
// field of its header is one such a song can hold; otherwise it is taken
// as a MOD whose tag we do not know.
bool is_st15(const head& h) {
    const u8* b = h.b.data();
    if (h.file_size < probe_size || h.n < probe_size) return false;
    int bad_title = invalid_bytes(b, mod::title_size);
    if (bad_title > mod::st15::most_bad_title) return false;
    int bad = bad_title;
    bool any_length = false, any_volume = false;
    for (int i = 0; i < st15_layout.samples; ++i) {
        const u8* sh = b + mod::sample_header_offset(i + 1);
        bad += invalid_bytes(sh, mod::name_size);
        const u16 words = plat::load_be16(sh + mod::hdr::length);
        // Soundtracker had no finetune: that byte is 0 in every song it wrote.
        if (sh[mod::hdr::volume] > max_volume || sh[mod::hdr::finetune] != 0 ||
            words > mod::st15::most_words)
            return false;
        any_length |= words != 0;
        any_volume |= sh[mod::hdr::volume] != 0;
    }
    if (bad > mod::st15::most_bad_text || !any_length || !any_volume) return false;
    const u8 songlen = b[st15_layout.songlen_offset];
    const u8 tempo = b[st15_layout.restart_offset];
    if (songlen > mod::order_count || tempo > mod::st15::most_tempo) return false;
    const u8* o = b + st15_layout.order_offset;
    const u8 highest = *std::max_element(o, o + mod::order_count);
    if (highest >= max_patterns) return false;
    if (tempo == 0 && songlen == 0 && highest == 0) return false;
    // The played patterns are there; entries after the song's end may name
    // patterns the file never held (the decode tells).
    const u8 played = *std::max_element(o, o + (songlen == 0 ? mod::order_count : songlen));
    if (h.file_size <
        st15_layout.pattern_offset + mod::pattern_bytes * (static_cast<u32>(played) + 1))
        return false;
    int high = 0;
    for (u32 c = 0; c < mod::pattern_bytes; c += mod::cell_size)
        if (mod::load_cell(b + st15_layout.pattern_offset + c).sample > 0x0F) ++high;
    return high <= mod::st15::most_high_nibbles;
}

} // namespace

verdict probe_st15(const head& h, report&) {
    return is_st15(h) ? verdict::mine : verdict::other;
}

// The evidence, as the editors' history left it: Ultimate Soundtracker
// held samples up to 9999 bytes, knew effects 1 and 2 only, and its songs
// are full of 137 and 147, its minor and major chords; its last versions
// set a tempo. The editors after it added B, C, D (a break, or before 2.0
// a slide), E and F. B, D, F and longer samples decide. A chord makes the
// tempo its own and the C and E before it strays; a C or E after the first
// chord still means a later editor, as MOD players weigh these songs; a 1
// or 2 of 01 or 02 weighs as a C before the chord does, wherever it stands.
// A break stands once a pattern at most, a slide on row after row.
bool find_edition(plat::source& mod, const head& h, song& s) {
    namespace fx = mod::fx;
    const u8* b = h.b.data();
    bool long_sample = false;
    for (int n = 1; n <= st15_layout.samples; ++n)
        long_sample |= 2u * plat::load_be16(b + mod::sample_header_offset(n) + mod::hdr::length) >
                       mod::st15::longest_ust;
    const u8 tempo = b[st15_layout.restart_offset];
    const bool has_tempo = tempo != 0 && tempo != mod::st15::plain_tempo;
    bool strong = long_sample, weak = false, weak_after = false;
    u32 chords = 0, breaks = 0;
    std::array<mod::cell, channels> opening{};
    std::array<u8, mod::pattern_bytes> pat;
    for (u32 n = 0; n <= s.maxpat; ++n) {
        const u32 at = s.patterns + n * mod::pattern_bytes;
        if (!mod.read_all(at, pat)) return s.rep.refuse({code::read_failed, at});
        for (u32 i = 0; i < mod::pattern_bytes; i += mod::cell_size) {
            const mod::cell c = mod::load_cell(pat.data() + i);
            if (n == s.first_order && i < mod::row_bytes) opening[i / mod::cell_size] = c;
            strong |= c.effect == fx::position_jump || c.effect == fx::pattern_break ||
                      c.effect == fx::set_speed;
            const bool stray = c.effect == fx::set_volume || c.effect == fx::extended;
            // An arpeggio of a semitone or two, or a bend as slow, is a
            // later editor's slide, as MOD players read them, but where a
            // chord has told.
            const bool small_bend = (c.effect == fx::slide_up || c.effect == fx::slide_down) &&
                                    c.param != 0 && c.param <= 2;
            weak |= stray || small_bend;
            weak_after |= stray && chords != 0;
            breaks += c.effect == fx::pattern_break;
            chords += c.effect == fx::slide_up && (c.param == 0x37 || c.param == 0x47);
        }
    }
    if (!strong && !weak_after && (chords != 0 || !(weak || has_tempo))) {
        s.edition = edition::ust;
    } else {
        s.edition = edition::st;
        if (breaks > mod::st15::most_breaks + s.maxpat + 1u) s.edition |= edition::d_slide;
        if (!long_sample) s.edition |= edition::auto_slide;
    }
    if ((s.edition & (edition::ust | edition::d_slide)) != 0)
        s.rep.warn({code::edition, s.edition});
    if (!has_tempo) return true;
    // The tempo byte set the Amiga's timer to (240 - tempo) * 122 of its
    // 709379 cycles a second, a tick each; 50 ticks a second are 125 beats
    // a minute. The module holds whole beats, the nearest: 100.95 held as
    // 100 ends a song of 19 s 0.19 s late.
    const u32 hundredths = (709379u * 125u * 2u / (61u * (240u - tempo)) + 1) / 2;
    const u32 bpm = (709379u * 125u * 2u / (6100u * (240u - tempo)) + 1) / 2;
    for (int c = 0; c < channels; ++c) {
        const mod::cell m = as_protracker(opening[static_cast<std::size_t>(c)], s.edition);
        if (m.effect == 0 && m.param == 0 && bpm >= 32 && bpm <= 255) {
            s.tempo = static_cast<u8>(bpm);
            s.tempo_channel = static_cast<u8>(c);
            if (hundredths != bpm * 100) s.rep.warn({code::tempo_rounded, hundredths, bpm});
            return true;
        }
    }
    s.rep.warn({code::tempo_lost, tempo, bpm});
    return true;
}

bool decode_st15(plat::source& mod, const head& h, song& s) {
    return decode(mod, h, layout::st15, s);
}

} // namespace kst
