// The 15-sample Soundtracker song: no tag, so the probe weighs every field
// of the header; the decode is the MOD's on the shorter layout.
#include "modread.h"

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
    if (h.file_size <
        st15_layout.pattern_offset + mod::pattern_bytes * (static_cast<u32>(highest) + 1))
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

bool decode_st15(plat::source& mod, const head& h, song& s) {
    return decode(mod, h, layout::st15, s);
}

} // namespace kst
