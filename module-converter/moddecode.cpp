// Reading a MOD of either layout into the song: title, sample headers and
// order list from the head, then a scan of the patterns for what the
// module cannot hold.
#include "modread.h"

#include "translate.h"

#include <algorithm>

namespace kst {

namespace {

// Copies the field up to its first NUL and fills the 32-byte text with
// spaces. Control bytes become spaces too, counted in control: the tracker
// prints names as they stand.
void read_text(const u8* p, u32 size, text& out, u32& control) {
    out.fill(' ');
    for (u32 i = 0; i < size && p[i] != 0; ++i) {
        const bool ctl = p[i] < 0x20 || p[i] == 0x7F;
        control += ctl;
        out[i] = ctl ? ' ' : p[i];
    }
}

// Loops stay inside their sample: one that runs past the end stops there,
// and one that starts at or past the end, or is then no longer than
// shortest bytes, is none (a MOD takes a one-word repeat for none, and so
// do players).
[[gnu::noinline]] void set_loop(sample& si, u32 length, u32 loop_start, u32 loop_length,
                                u32 shortest) {
    si.length = length;
    const u32 end = loop_start < length ? std::min(loop_start + loop_length, length) : 0;
    if (end <= loop_start || end - loop_start <= shortest) {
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
u32 read_sample(song& s, int n, const u8* sh, u32 mod_offset, u32& control) {
    sample& si = s.sampinfo[static_cast<std::size_t>(n)];
    read_text(sh, mod::name_size, si.name, control);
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
        // sample from there on: the module holds only those bytes. A repeat
        // of 2 words or more that starts inside the sample loops over what
        // its end leaves, a word or a byte too, as libopenmpt plays it.
        set_loop(si, length, repeat, loop_length, loop_length > 2 ? 0 : 2);
        if (si.loop_flags != 0) {
            si.skip = si.loop_start;
            si.length = length - si.skip;
            si.loop_end -= si.skip;
            si.loop_start = 0;
        }
    } else {
        set_loop(si, length, repeat * 2, loop_length, 2);
    }
    return length;
}

// How many tunes the order list holds, as players find subsongs: the
// orders the song reaches from its start, running on or by a break or a
// jump, are its first tune; the first order none of them reaches starts
// the next, and so on. Without the jumps the tracker plays them all one
// after another. An order is taken as reached whole, whatever row a break
// enters it at, as libopenmpt counts them; an order reached again ends a
// tune, as a loop back ends a song. A read that fails sets failed to
// where it was.
u32 count_tunes(plat::source& mod, const song& s, std::array<u8, mod::pattern_bytes>& pat,
                u32& failed) {
    const u32 len = song_length(s.orders);
    std::array<bool, order_count> reached{};
    u32 tunes = 0;
    for (u32 start = 0; start < len; ++start) {
        if (reached[start]) continue;
        ++tunes;
        for (u32 o = start; o < len && !reached[o];) {
            reached[o] = true;
            const u32 at = s.patterns + s.orders[o] * mod::pattern_bytes;
            if (!mod.read_all(at, pat)) {
                failed = at;
                return 0;
            }
            // The first row that breaks or jumps ends the pattern; on it,
            // the last jump of the row names the order.
            u32 next = o + 1;
            bool moved = false;
            for (u32 r = 0; r < static_cast<u32>(rows) && !moved; ++r)
                for (u32 c = 0; c < static_cast<u32>(channels); ++c) {
                    const mod::cell raw =
                        mod::load_cell(pat.data() + r * mod::row_bytes + c * mod::cell_size);
                    const mod::cell cl = s.edition != 0 ? as_protracker(raw, s.edition) : raw;
                    if (cl.effect == mod::fx::position_jump) next = cl.param;
                    moved |=
                        cl.effect == mod::fx::position_jump || cl.effect == mod::fx::pattern_break;
                }
            o = next;
        }
    }
    return tunes;
}

// What translate_cell leaves out of the cells: notes whose period no entry
// of the module's range is nearest to and, anywhere but on the opening-row
// mark, position jumps and tone portamentos with parameter 0, and the
// volumes above 64 it holds to 64. The user hears of each kind once, with
// the first one's place. Counts and cell numbers take the 16-bit DOS build
// far less code than three problems.
bool scan_cells(plat::source& mod, song& s) {
    // A pattern's cells row by row: cell i is row i / 4, channel i % 4.
    constexpr u32 cells = mod::pattern_bytes / mod::cell_size;
    static_assert(mod::row_bytes == channels * mod::cell_size);
    // In the order warned of.
    enum kind : u8 { notes, jumps, portas, slides, volumes, kinds };
    constexpr std::array<code, kinds> codes{code::notes_dropped, code::jumps_dropped,
                                            code::portas_dropped, code::auto_slides,
                                            code::volumes_held};
    std::array<u32, kinds> count{}, first{}; // first: pattern * cells + cell
    u16 first_period = 0;
    std::array<u8, mod::pattern_bytes> pat;
    for (u32 n = 0; n <= s.maxpat; ++n) {
        const u32 at = s.patterns + n * mod::pattern_bytes;
        if (!mod.read_all(at, pat)) return s.rep.refuse({code::read_failed, at});
        for (u32 i = 0; i < cells; ++i) {
            const mod::cell raw = mod::load_cell(pat.data() + i * mod::cell_size);
            const mod::cell cl = s.edition != 0 ? as_protracker(raw, s.edition) : raw;
            const u32 where = n * cells + i;
            // The module's slide stops at the row's end.
            if ((s.edition & edition::auto_slide) != 0 && raw.effect == mod::fx::extended &&
                count[slides]++ == 0)
                first[slides] = where;
            if (cl.period != 0 && note_of(cl.period) == no_note && count[notes]++ == 0) {
                first[notes] = where;
                first_period = cl.period;
            }
            if (n == s.first_order && i < channels) continue; // the mark's row
            if (cl.effect == mod::fx::position_jump && count[jumps]++ == 0) first[jumps] = where;
            if (cl.effect == mod::fx::tone_porta && cl.param == 0 && count[portas]++ == 0)
                first[portas] = where;
            // CA0 and C50 stand in real songs; players hold them to 64.
            if (cl.effect == mod::fx::set_volume && cl.param > max_volume && count[volumes]++ == 0)
                first[volumes] = where;
        }
    }
    u32 failed = 0;
    const u32 tunes = count[jumps] != 0 ? count_tunes(mod, s, pat, failed) : 0;
    if (failed != 0) return s.rep.refuse({code::read_failed, failed});
    for (std::size_t k = 0; k < kinds; ++k)
        if (count[k] != 0)
            s.rep.warn({codes[k], count[k], first[k] / cells, first[k] % cells / channels,
                        first[k] % channels,
                        k == notes   ? first_period
                        : k == jumps ? tunes
                                     : 0u});
    return true;
}

// Whether the pattern behind the highest one the song plays is sample
// bytes: the file then holds only the played patterns and the samples, and
// of that pattern's cells that hold anything, many are ones no tracker
// writes. A song of one
// pattern whose leftover entries name pattern 1 (ProTracker's unplayed
// entries are 0, some editors' are not) would otherwise lose its first
// sample's first 1 KiB to a pattern of noise.
bool hidden_is_sample_data(plat::source& mod, const head& h, const mod::layout_info& l,
                           u8 highest) {
    // At most 31 samples of 128 KiB behind 256 patterns: u32 holds it.
    u32 fits = l.pattern_offset + (highest + 1u) * mod::pattern_bytes;
    for (int n = 1; n <= l.samples; ++n)
        fits += 2u * plat::load_be16(h.b.data() + mod::sample_header_offset(n) + mod::hdr::length);
    if (h.file_size < fits || h.file_size >= fits + mod::pattern_bytes) return false;
    std::array<u8, mod::pattern_bytes> pat;
    if (!mod.read_all(l.pattern_offset + (highest + 1u) * mod::pattern_bytes, pat)) return false;
    // Zero bytes are no evidence of a pattern: an empty cell and silence
    // read alike, and samples that begin with 1 KiB of silence are many.
    // The cells that hold anything tell.
    u32 odd = 0, full = 0;
    for (u32 c = 0; c < mod::pattern_bytes; c += mod::cell_size) {
        const mod::cell cl = mod::load_cell(pat.data() + c);
        full += cl.sample != 0 || cl.period != 0 || cl.effect != 0 || cl.param != 0;
        // Finetuned periods span 907 (C-1, -8) to 108 (B-3, +7).
        odd += cl.sample > l.samples || (cl.period != 0 && (cl.period < 108 || cl.period > 907));
    }
    return odd * 4 >= full;
}

} // namespace

bool decode(plat::source& mod, const head& h, layout kind, song& s) {
    const mod::layout_info& l = info(kind);
    s.kind = kind;
    s.file_size = h.file_size;
    s.orders.fill(end_of_song);
    u32 control = 0;
    read_text(h.b.data(), mod::title_size, s.title, control);

    const u8* o = h.b.data() + l.order_offset;
    const u8 songlen = h.b[l.songlen_offset];
    s.first_order = o[0];
    s.maxpat = *std::max_element(o, o + mod::order_count);
    // Entries past the song length are unplayed leftovers: the module ends
    // where the song ends. They still count for maxpat, as their patterns are
    // stored in the MOD, unless the file holds none of them.
    const u32 played = (songlen == 0 || songlen > mod::order_count) ? mod::order_count : songlen;
    std::copy_n(o, played, s.orders.begin());
    const u8 highest = *std::max_element(o, o + played);
    if (s.maxpat > highest && hidden_is_sample_data(mod, h, l, highest)) {
        s.rep.warn({code::hidden_patterns, s.maxpat, highest + 1u});
        s.maxpat = highest;
    }
    if (s.maxpat >= max_patterns) return s.rep.refuse({code::pattern_above_63, s.maxpat});
    const u8 restart = h.b[l.restart_offset];
    if (kind == layout::mod31 && restart != 0 && restart < played && restart != mod::no_restart)
        s.rep.warn({code::restart_dropped, restart, played});
    s.patterns = l.pattern_offset;
    const u32 patterns = static_cast<u32>(s.maxpat) + 1;
    s.sample_data = l.pattern_offset + patterns * mod::pattern_bytes;
    if (h.file_size < s.sample_data)
        return s.rep.refuse(
            {code::ends_in_patterns, static_cast<u32>(h.file_size), patterns, s.sample_data});

    // Samples past the layout's count stay empty: spaces, length 0, no loop.
    u32 offset = s.sample_data;
    u32 tuned = 0, no_loop_zero = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (n > l.samples) {
            si.name.fill(' ');
            si.volume = volume_base;
            si.mod_offset = offset;
            continue;
        }
        const u8* sh = h.b.data() + mod::sample_header_offset(n);
        const u32 mod_length = read_sample(s, n, sh, offset, control);
        if (si.finetune != 0 && mod_length != 0) tuned |= 1u << n;
        if (mod_length != 0 && plat::load_be16(sh + mod::hdr::repeat_length) == 0)
            no_loop_zero |= 1u << n;
        offset += mod_length;
    }
    if (control != 0) s.rep.warn({code::control_bytes, control});
    if (tuned != 0) s.rep.warn({code::finetune, tuned});
    if (no_loop_zero != 0) s.rep.warn({code::loop_zero, no_loop_zero});
    mod.expect(s.patterns, static_cast<std::uint64_t>(patterns) * mod::pattern_bytes);
    if (kind == layout::st15 && !find_edition(mod, h, s)) return false;
    return scan_cells(mod, s);
}

bool decode_mod31(plat::source& mod, const head& h, song& s) {
    return decode(mod, h, layout::mod31, s);
}

} // namespace kst
