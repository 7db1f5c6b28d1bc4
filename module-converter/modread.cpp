#include "modread.h"

#include "place.h"
#include "translate.h"

#include <algorithm>
#include <cstring>

namespace kst {

namespace {

struct tag_info {
    char tag[5];
    int channels;
};

// Tags that name their count in digits ("6CHN", "16CH", "10CN") are decoded
// in tag_channels; these are the rest. "NSMS", "LARD" and "PATT" stand in
// 4-channel songs of a few other trackers.
constexpr tag_info mod_tags[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FEST", 4}, {"N.T.", 4}, {"FLT4", 4}, {"EXO4", 4},
    {"TDZ4", 4}, {"NSMS", 4}, {"LARD", 4}, {"PATT", 4}, {"FLT8", 8}, {"CD61", 6}, {"CD81", 8},
    {"FA06", 6}, {"FA08", 8}, {"OKTA", 8}, {"OCTA", 8}, {"TDZ1", 1}, {"TDZ2", 2}, {"TDZ3", 3},
};

struct signature {
    u32 offset;
    char text[18];
    format fmt;
};

// Other formats that collections name .mod. Two-letter signatures ("if",
// "JN") are too easily a song title: they count only after the
// Soundtracker probe, and with a plausible header behind them.
constexpr signature signatures[] = {
    {0, "Extended Module: ", format::xm},
    {44, "SCRM", format::s3m},
    {0, "IMPM", format::it},
    {0, "MTM", format::mtm},
    {0, "RIFF", format::riff},
    {0, "MThd", format::midi},
    {0, "OKTASONG", format::okt},
    {0, "MMD0", format::med},
    {0, "MMD1", format::med},
    {0, "MMD2", format::med},
    {0, "MMD3", format::med},
    {20, "!Scream!", format::stm},
    {0, "DBM0", format::dbm},
    {0, "FORM", format::iff},
};

bool digit(u8 c) {
    return c >= '0' && c <= '9';
}

bool has(const head& h, u32 offset, const char* text) {
    const std::size_t n = std::strlen(text);
    return h.n >= offset + n && std::memcmp(h.b.data() + offset, text, n) == 0;
}

// A 669 song: its signature, then sample, pattern and loop counts in range.
bool is_669(const head& h) {
    return (has(h, 0, "if") || has(h, 0, "JN")) && h.n > 112 && h.b[110] <= 64 && h.b[111] <= 128 &&
           h.b[112] < 128;
}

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
    int bad_title = invalid_bytes(b, title_size);
    if (bad_title > mod::st15::most_bad_title) return false;
    int bad = bad_title;
    bool any_length = false, any_volume = false;
    for (int i = 0; i < st15_layout.samples; ++i) {
        const u8* sh = b + mod::sample_header_offset(i + 1);
        bad += invalid_bytes(sh, name_size);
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
    if (h.file_size < st15_layout.pattern_offset + pattern_bytes * (static_cast<u32>(highest) + 1))
        return false;
    int high = 0;
    for (u32 c = 0; c < pattern_bytes; c += cell_size)
        if (mod::load_cell(b + st15_layout.pattern_offset + c).sample > 0x0F) ++high;
    return high <= mod::st15::most_high_nibbles;
}

// Copies the field up to its first NUL and fills the 32-byte text with spaces.
void read_text(const u8* p, u32 size, text& out) {
    out.fill(' ');
    for (u32 i = 0; i < size && p[i] != 0; ++i) out[i] = p[i];
}

// Loops stay inside their sample: one that runs past the end stops there,
// and one that starts at or past the end, or is then no longer than 2 bytes,
// is none (a MOD takes a one-word repeat for none, and so do players).
void set_loop(sample& si, u32 length, u32 loop_start, u32 loop_length) {
    si.length = length;
    const u32 end = loop_start < length ? std::min(loop_start + loop_length, length) : 0;
    if (end <= loop_start || end - loop_start <= 2) {
        si.loop_start = std::min(loop_start, length);
        si.loop_end = 0;
        si.loop_flags = 0;
        return;
    }
    si.loop_start = loop_start;
    si.loop_end = end;
    si.loop_flags = loop_on;
}

// Fills sampinfo n from its header; returns the sample's length in the MOD.
u32 read_sample(song& s, int n, const u8* sh, u32 mod_offset) {
    sample& si = s.sampinfo[static_cast<std::size_t>(n)];
    read_text(sh, name_size, si.name);
    const u32 length = static_cast<u32>(plat::load_be16(sh + mod::hdr::length)) * 2;
    // The low nibble is a signed count of eighths of a semitone.
    si.finetune = static_cast<std::int8_t>(((sh[mod::hdr::finetune] & 0x0F) ^ 8) - 8);
    const u8 vol = sh[mod::hdr::volume];
    if (vol > max_volume && length != 0) s.rep.warn({code::volume_held, static_cast<u32>(n), vol});
    si.volume = static_cast<u8>(volume_base + std::min(vol, max_volume));
    const u32 repeat = plat::load_be16(sh + mod::hdr::repeat);
    const u32 loop_length = static_cast<u32>(plat::load_be16(sh + mod::hdr::repeat_length)) * 2;
    si.mod_offset = mod_offset;
    if (s.kind == layout::st15) {
        // Soundtracker counts the loop's start in bytes and plays a looped
        // sample from there on: the module holds only those bytes.
        set_loop(si, length, repeat, loop_length);
        if (si.loop_flags != 0) {
            si.skip = si.loop_start;
            si.length = length - si.skip;
            si.loop_end -= si.skip;
            si.loop_start = 0;
        }
    } else {
        set_loop(si, length, repeat * 2, loop_length);
    }
    return length;
}

// What translate_cell leaves out of the cells: notes whose period no entry
// of the module's range is nearest to and, anywhere but on the opening-row
// mark, position jumps and tone portamentos with parameter 0. The user
// hears of each kind once, with the first one's place. Counts and cell
// numbers take the 16-bit DOS build far less code than three problems.
bool scan_cells(plat::source& mod, song& s) {
    // A pattern's cells row by row: cell i is row i / 4, channel i % 4.
    constexpr u32 cells = pattern_bytes / cell_size;
    static_assert(row_bytes == channels * cell_size);
    enum kind : u8 { notes, jumps, portas, kinds }; // in the order warned of
    constexpr std::array<code, kinds> codes{code::notes_dropped, code::jumps_dropped,
                                            code::portas_dropped};
    std::array<u32, kinds> count{}, first{}; // first: pattern * cells + cell
    u16 first_period = 0;
    std::array<u8, pattern_bytes> pat;
    for (u32 n = 0; n <= s.maxpat; ++n) {
        const u32 at = s.patterns + n * pattern_bytes;
        if (!mod.read_all(at, pat)) return s.rep.refuse({code::read_failed, at});
        for (u32 i = 0; i < cells; ++i) {
            const mod::cell cl = mod::load_cell(pat.data() + i * cell_size);
            const u32 where = n * cells + i;
            if (cl.period != 0 && note_of(cl.period) == no_note && count[notes]++ == 0) {
                first[notes] = where;
                first_period = cl.period;
            }
            if (n == s.first_order && i < channels) continue; // the mark's row
            if (cl.effect == mod::fx::position_jump && count[jumps]++ == 0) first[jumps] = where;
            if (cl.effect == mod::fx::tone_porta && cl.param == 0 && count[portas]++ == 0)
                first[portas] = where;
        }
    }
    for (std::size_t k = 0; k < kinds; ++k)
        if (count[k] != 0)
            s.rep.warn({codes[k], count[k], first[k] / cells, first[k] % cells / channels,
                        first[k] % channels, k == notes ? first_period : 0u});
    return true;
}

} // namespace

int tag_channels(const u8 tag[4]) {
    for (const auto& t : mod_tags)
        if (std::memcmp(tag, t.tag, 4) == 0) return t.channels;
    if (tag[0] >= '1' && tag[0] <= '9' && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N'))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    return 0;
}

bool read_head(plat::source& mod, head& h, report& rep) {
    h.file_size = mod.size();
    h.n = static_cast<u32>(std::min<std::uint64_t>(h.file_size, probe_size));
    mod.expect(0, h.n);
    if (!mod.read_all(0, plat::bytes(h.b.data(), h.n))) return rep.refuse({code::read_failed, 0});
    return true;
}

bool probe(const head& h, layout& kind, report& rep) {
    int n = 0;
    problem tag{};
    if (h.n >= header_size) {
        std::copy_n(h.b.begin() + tag_offset, 4, tag.tag.begin());
        n = tag_channels(tag.tag.data());
    }
    // A MOD's title or first sample name may read like another format's
    // signature (the fuzzer made an "Extended Module: " tagged M.K.); a tag
    // we know settles it.
    if (n == channels) {
        kind = layout::mod31;
        return true;
    }
    if (n != 0) {
        tag.what = code::multichannel;
        tag.a = static_cast<u32>(n);
        return rep.refuse(tag);
    }
    for (const auto& sig : signatures)
        if (has(h, sig.offset, sig.text))
            return rep.refuse({code::other_format, static_cast<u32>(sig.fmt)});
    if (is_st15(h)) {
        kind = layout::st15;
        return true;
    }
    if (is_669(h)) return rep.refuse({code::other_format, static_cast<u32>(format::f669)});
    if (h.file_size < header_size)
        return rep.refuse({code::too_short, static_cast<u32>(h.file_size)});
    tag.what = code::unknown_tag;
    rep.warn(tag);
    kind = layout::mod31;
    return true;
}

bool decode(plat::source& mod, const head& h, layout kind, song& s) {
    const layout_info& l = info(kind);
    s.kind = kind;
    s.file_size = h.file_size;
    s.orders.fill(end_of_song);
    read_text(h.b.data(), title_size, s.title);

    const u8* o = h.b.data() + l.order_offset;
    const u8 songlen = h.b[l.songlen_offset];
    s.first_order = o[0];
    s.maxpat = *std::max_element(o, o + mod::order_count);
    // Entries past the song length are unplayed leftovers: the module ends
    // where the song ends. They still count for maxpat, as their patterns are
    // stored in the MOD.
    const u32 played = (songlen == 0 || songlen > mod::order_count) ? mod::order_count : songlen;
    std::copy_n(o, played, s.orders.begin());
    if (s.maxpat >= max_patterns) return s.rep.refuse({code::pattern_above_63, s.maxpat});
    s.patterns = l.pattern_offset;
    const u32 patterns = static_cast<u32>(s.maxpat) + 1;
    s.sample_data = l.pattern_offset + patterns * pattern_bytes;
    if (h.file_size < s.sample_data)
        return s.rep.refuse(
            {code::ends_in_patterns, static_cast<u32>(h.file_size), patterns, s.sample_data});

    // Samples past the layout's count stay empty: spaces, length 0, no loop.
    u32 offset = s.sample_data;
    u32 tuned = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (n > l.samples) {
            si.name.fill(' ');
            si.volume = volume_base;
            si.mod_offset = offset;
            continue;
        }
        const u8* sh = h.b.data() + mod::sample_header_offset(n);
        const u32 mod_length = read_sample(s, n, sh, offset);
        if (si.finetune != 0 && mod_length != 0) tuned |= 1u << n;
        offset += mod_length;
    }
    if (tuned != 0) s.rep.warn({code::finetune, tuned});
    mod.expect(s.patterns, static_cast<std::uint64_t>(patterns) * pattern_bytes);
    return scan_cells(mod, s);
}

void place_samples(song& s) {
    bank_cursors cursors;
    s.total = 0;
    s.missing = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (!place(cursors, si)) {
            // A stale address would make the player read another sample's bytes.
            si.start = si.end = 0;
            int b = 0;
            const u32 room = cursors.largest_closed(b);
            if (room >= si.length)
                s.rep.warn({code::unplaced_closed, static_cast<u32>(n), static_cast<u32>(b), room});
            else
                s.rep.warn({code::unplaced, static_cast<u32>(n)});
            continue;
        }
        s.total += si.length;
        // Trimmed rips end inside their last sample; the tracker still wants
        // every sample at its full length.
        const std::uint64_t from = static_cast<std::uint64_t>(si.mod_offset) + si.skip;
        const std::uint64_t have = s.file_size > from ? s.file_size - from : 0;
        if (have < si.length) s.missing += si.length - static_cast<u32>(have);
    }
    if (s.missing != 0) s.rep.warn({code::sample_data_short, s.missing, s.total});
}

bool read_mod(plat::source& mod, song& s) {
    head h;
    layout kind{};
    if (!read_head(mod, h, s.rep) || !probe(h, kind, s.rep) || !decode(mod, h, kind, s))
        return false;
    place_samples(s);
    return true;
}

} // namespace kst
