#include "retune.h"

#include "perworker.h"
#include "place.h"

#include <algorithm>
#include <bit>

namespace kst {

namespace {

// A Kaiser-windowed sinc of 64 taps, in integers, so that every build
// computes the same bytes, a 386 without a coprocessor among them: its stop
// band lies 90 dB down, and its pass band reaches 90% of the band the
// input keeps, so that nothing folds back audibly where a finetune of up to
// +7 shortens a sample by 5%.
constexpr int half = 32;      // taps on each side
constexpr int steps = 64;     // table entries per byte of distance, between which it interpolates
constexpr int unit_bits = 15; // a tap of 1 is 1 << 15
constexpr double cutoff = 0.9;
constexpr double beta = 9.0; // the window's shape

// Worked out by the compiler, in the same double arithmetic by g++ and
// clang, and rounded to integers: nothing of it runs.
constexpr double pi = 3.14159265358979323846;

constexpr double sine(double a) {
    a -= 2 * pi * static_cast<double>(static_cast<long>(a / (2 * pi) + 0.5));
    double term = a, sum = a;
    for (int i = 1; i < 14; ++i) {
        term *= -a * a / ((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sum;
}

// I0(sqrt(4 y)): the Bessel function the window is made of, from its series.
constexpr double bessel_i0_sq(double y) {
    double sum = 1, term = 1;
    for (int i = 1; i < 30; ++i) {
        term *= y / (static_cast<double>(i) * i);
        sum += term;
    }
    return sum;
}

// The kernel at distance d bytes from the output position.
constexpr double kernel_at(double d) {
    if (d >= half) return 0;
    const double w = d / half;
    const double win = bessel_i0_sq(beta * beta * (1 - w * w) / 4) / bessel_i0_sq(beta * beta / 4);
    const double a = pi * cutoff * d;
    return cutoff * (d == 0 ? 1 : sine(a) / a) * win;
}

// taps[a][m] holds the kernel at distance m + a / steps; a runs one past
// steps for the interpolation's upper neighbour.
using tap_rows = std::array<std::array<std::int16_t, half>, steps + 2>;

constexpr tap_rows make_taps(int from, int to, tap_rows t) {
    for (int a = from; a < to; ++a)
        for (int m = 0; m < half; ++m) {
            const double v = kernel_at(m + static_cast<double>(a) / steps) * (1 << unit_bits);
            t[static_cast<std::size_t>(a)][static_cast<std::size_t>(m)] = static_cast<std::int16_t>(
                v < 0 ? -static_cast<long>(0.5 - v) : static_cast<long>(v + 0.5));
        }
    return t;
}

// In parts, each within the steps a compiler evaluates in one constant.
constexpr tap_rows taps_0 = make_taps(0, 22, {});
constexpr tap_rows taps_1 = make_taps(22, 44, taps_0);
constexpr tap_rows taps = make_taps(44, steps + 2, taps_1);

constexpr std::uint32_t checksum(const tap_rows& t) {
    std::uint32_t sum = 0;
    for (const auto& row : t)
        for (std::int16_t v : row) sum = sum * 31 + static_cast<std::uint16_t>(v);
    return sum;
}
// Pins the table: a compiler that rounds any entry otherwise stops here,
// rather than write other bytes than the other builds.
static_assert(checksum(taps) == 1324234633);

// The most a side's sum moves from one row to the next, for bytes of -128:
// side() takes 9 bits of it more, within 32 bits on DOS as on the host.
constexpr long most_step() {
    long most = 0;
    for (int a = 0; a <= steps; ++a) {
        long sum = 0;
        for (int m = 0; m < half; ++m) {
            const int d = taps[static_cast<std::size_t>(a + 1)][static_cast<std::size_t>(m)] -
                          taps[static_cast<std::size_t>(a)][static_cast<std::size_t>(m)];
            sum += 128 * (d < 0 ? -d : d);
        }
        most = std::max(most, sum);
    }
    return most;
}
static_assert(most_step() < (1L << 22));

// Input bytes per output byte for finetunes -8 to +7, in 65536ths.
// ProTracker plays a finetune at a period of its own table for each note,
// not at 2^(finetune/96): each ratio is the mean, in cents, of its periods
// of finetune 0 against those of the finetune over C-1 to B-3, which
// leaves each note within a few cents.
constexpr std::array<u32, 16> finetune_ratios{61852, 62252, 62691, 63119, 63598, 64032,
                                              64508, 65001, 65536, 65920, 66407, 66870,
                                              67363, 67846, 68335, 68852};

// bytes * out / in, rounded to whole words: a length or a loop's place in
// the sample that in input bytes become out output bytes. out lies within
// 6% of in, so bytes * (out - in) stays within 32 bits, as it must on DOS,
// which has no 64-bit division.
u32 on_words(u32 bytes, u32 out, u32 in) {
    const long twice = 2 * static_cast<long>(in);
    const long num = static_cast<long>(bytes & 1) * static_cast<long>(in) +
                     static_cast<long>(bytes) * (static_cast<long>(out) - static_cast<long>(in)) +
                     static_cast<long>(in);
    const long q = num >= 0 ? num / twice : -((twice - 1 - num) / twice);
    return static_cast<u32>(2 * (static_cast<long>(bytes >> 1) + q));
}

// The sample's input bytes per output byte, as in / out: the finetune's, or
// where the sample loops, the loop's own, which maps the loop onto whole
// words.
struct step {
    u32 in, out;
};

step step_of(const sample& si) {
    if (si.from_loop_end != 0)
        return {si.from_loop_end - si.from_loop_start, si.loop_end - si.loop_start};
    return {finetune_ratios[static_cast<std::size_t>(si.finetune + 8)], 65536};
}

void remove_finetune_bits(report& rep, u32 retuned) {
    for (int i = 0; i < rep.count; ++i) {
        problem& p = rep.warnings[static_cast<std::size_t>(i)];
        if (p.what != code::finetune) continue;
        p.a &= ~retuned;
        if (p.a == 0) {
            std::copy(rep.warnings.begin() + i + 1, rep.warnings.begin() + rep.count,
                      rep.warnings.begin() + i);
            --rep.count;
        }
        return;
    }
}

// The samples that find no place at the lengths they now have, a bit each.
[[gnu::noinline]] u32 unplaced(const std::array<sample, samples + 1>& sampinfo) {
    bank_cursors cursors;
    sample probe;
    u32 bits = 0;
    for (int n = 1; n <= samples; ++n) {
        probe.length = sampinfo[static_cast<std::size_t>(n)].length;
        if (!place(cursors, probe)) bits |= 1u << n;
    }
    return bits;
}

// Back to the MOD's bytes, length and loop.
void restore(sample& si) {
    si.length = si.from_length;
    si.loop_start = si.from_loop_start;
    si.loop_end = si.from_loop_end;
    si.from_length = si.from_loop_start = si.from_loop_end = 0;
}

constexpr u32 cells = mod::pattern_bytes / mod::cell_size; // of a pattern

// The samples each set-finetune effect (E5x) of song::e5 plays with, bit n
// for sample n. Past e5_cells, the samples a further one plays with, in
// over, and the first such cell's place in over_at.
KST_PER_WORKER std::array<u32, e5_cells> e5_with;
KST_PER_WORKER u32 over, over_at;

bool is_e5(const mod::cell& c) {
    return c.effect == mod::fx::extended && c.param >> 4 == 5;
}

int finetune_of(u8 e5_param) {
    return ((e5_param & 15) ^ 8) - 8;
}

// Walks the orders as the module plays them, through twice, since the
// samples the song ends with go on when it starts again: each channel plays
// the last sample a cell named. A break goes on at the next order's row it
// names, as ProTracker reads its decimal digits. The E5x cells played go
// into song::e5, up to e5_cells of them. False, with the offset in failed,
// where a pattern cannot be read.
[[gnu::noinline]] bool find_e5(plat::source& mod, song& s, u32& failed) {
    e5_list& e5 = s.e5;
    e5.count = 0;
    over = over_at = 0;
    const u32 len = song_length(s.orders);
    std::array<u8, channels> current{};
    std::array<u8, mod::pattern_bytes> pat;
    u32 row = 0;
    for (u32 k = 0; k < 2 * len; ++k) {
        const u32 p = s.orders[k % len];
        const u32 at = s.patterns + p * mod::pattern_bytes;
        if (!mod.read_all(at, pat)) {
            failed = at;
            return false;
        }
        u32 next = 0;
        bool broken = false;
        for (; row < static_cast<u32>(rows) && !broken; ++row)
            for (u32 c = 0; c < static_cast<u32>(channels); ++c) {
                const u32 i = row * channels + c;
                const mod::cell cl = mod::load_cell(pat.data() + i * mod::cell_size);
                if ((cl.sample & 0x1F) != 0) current[c] = cl.sample & 0x1F;
                if (is_e5(cl) && current[c] != 0) {
                    const u32 place = p * cells + i, bit = 1u << current[c];
                    int e = 0;
                    while (e < e5.count && e5.at[static_cast<std::size_t>(e)] != place) ++e;
                    if (e == e5_cells) {
                        if (over == 0) over_at = place;
                        over |= bit;
                        continue;
                    }
                    const auto x = static_cast<std::size_t>(e);
                    if (e == e5.count) {
                        ++e5.count;
                        e5.at[x] = static_cast<u16>(place);
                        e5.param[x] = cl.param;
                        e5_with[x] = 0;
                    }
                    e5_with[x] |= bit;
                }
                if (cl.effect == mod::fx::pattern_break) {
                    broken = true;
                    next = (cl.param >> 4) * 10u + (cl.param & 15u);
                }
            }
        row = next < static_cast<u32>(rows) ? next : 0;
    }
    return true;
}

// The finetune the module's E5x is to be rewritten against: the retuned
// sample's, 0 where the sample keeps its bytes.
int shift_of(const song& s, int n) {
    const sample& si = s.sampinfo[static_cast<std::size_t>(n)];
    return si.from_length != 0 ? si.finetune : 0;
}

// Each E5x that plays a retuned sample is rewritten as E5 of x less the
// sample's finetune, so that its notes play where the MOD's did. Where
// that is no finetune, or the samples the cell plays with ask for two
// rewrites, those samples keep their bytes: each round gives back what the
// cells ask as the round found them. Returns the samples restored, with
// the first place that asked in first.
[[gnu::noinline]] u32 keep_for_e5(song& s, u32& first) {
    u32 kept = 0;
    for (u32 back = 1; back != 0;) {
        back = 0;
        u32 at = 0xFFFF;
        for (int k = 0; k < s.e5.count; ++k) {
            const u32 with = e5_with[static_cast<std::size_t>(k)];
            u32 retuned = 0;
            bool two = false, any = false;
            int shift = 0;
            for (int n = 1; n <= samples; ++n) {
                if ((with >> n & 1) == 0) continue;
                const int f = shift_of(s, n);
                two |= any && f != shift;
                shift = f;
                any = true;
                if (f != 0) retuned |= 1u << n;
            }
            if (retuned == 0) continue;
            const int x = finetune_of(s.e5.param[static_cast<std::size_t>(k)]);
            if (!two && x - shift >= -8 && x - shift <= 7) continue;
            back |= retuned;
            at = std::min<u32>(at, s.e5.at[static_cast<std::size_t>(k)]);
        }
        for (int n = 1; n <= samples; ++n)
            if ((back >> n & 1) != 0) restore(s.sampinfo[static_cast<std::size_t>(n)]);
        if (kept == 0 && back != 0) first = at;
        kept |= back;
    }
    return kept;
}

// Gives si its retuned length and loop, and keeps the MOD's where it
// returns why not: code::retune_kept or retune_too_long.
[[gnu::noinline]] code retune(sample& si) {
    const u32 r = finetune_ratios[static_cast<std::size_t>(si.finetune + 8)];
    step st{r, 65536};
    u32 start = on_words(si.loop_start, st.out, st.in), end = 0;
    if (si.loop_flags != 0) {
        // A short loop's pitch is its length: a word more or less is many
        // cents there.
        const u32 loop = si.loop_end - si.loop_start;
        const u32 held = std::max<u32>(2, on_words(loop, st.out, st.in));
        // loop / held against r / 65536 within 3 cents, from loop * 65536 -
        // held * r: 2^(3/1200) - 1 is 1.776 / 1024.
        const long off = static_cast<long>(loop) * (65536 - static_cast<long>(r)) +
                         (static_cast<long>(loop) - static_cast<long>(held)) * static_cast<long>(r);
        const long most = static_cast<long>((held * (r >> 4) >> 6) / 1000 * 1776);
        if (off > most || -off > most) return code::retune_kept;
        st = {loop, held};
        start = on_words(si.loop_start, st.out, st.in);
        end = start + held;
    }
    // kst2mod's MOD would cut a sample longer than a MOD holds.
    const u32 length = std::max(end, on_words(si.length, st.out, st.in));
    if (length > mod::longest) return code::retune_too_long;
    si.from_length = si.length;
    si.from_loop_start = si.loop_start;
    si.from_loop_end = si.loop_flags != 0 ? si.loop_end : 0;
    si.length = length;
    si.loop_start = std::min(start, si.length);
    si.loop_end = end;
    return code::finetune;
}

// The warning of the samples in bits, where there are any, with the first
// place it tells of: b, or where place is set, b's pattern, row and channel.
[[gnu::noinline]] void warn(report& rep, code what, u32 bits, u32 b = 0, bool place = false) {
    if (bits == 0) return;
    if (place)
        rep.warn({what, bits, b / cells, b % cells / channels, b % channels});
    else
        rep.warn({what, bits, b});
}

} // namespace

bool retune_samples(plat::source& mod, song& s) {
    const u32 unplaced_before = unplaced(s.sampinfo);
    u32 kept = 0, too_long = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (si.finetune == 0 || si.length == 0) continue;
        const code why = retune(si);
        if (why == code::retune_kept) kept |= 1u << n;
        if (why == code::retune_too_long) too_long |= 1u << n;
    }
    u32 failed = 0;
    if (!find_e5(mod, s, failed)) return s.rep.refuse({code::read_failed, failed});
    // Past the E5x the converter follows, a sample's notes cannot be held.
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if ((over >> n & 1) != 0 && si.from_length != 0)
            restore(si);
        else
            over &= ~(1u << n);
    }
    // A sample a little longer may close a bank and cost a later sample its
    // place: the retuned samples before the first sample that lost one go
    // back, the one grown most first, until none has lost its place. A
    // sample given back for its E5x changes the placement, and one given
    // back for its place the E5x: each in turn until neither gives one.
    u32 for_e5 = 0, e5_first = 0, costly = 0, first_lost = 0;
    for (bool again = true; again;) {
        for_e5 |= keep_for_e5(s, e5_first);
        again = false;
        for (u32 lost; (lost = unplaced(s.sampinfo) & ~unplaced_before) != 0;) {
            const int m = std::countr_zero(lost);
            if (first_lost == 0) first_lost = static_cast<u32>(m);
            int worst = 0;
            long most = 0;
            for (int n = 1; n <= m; ++n) {
                const sample& si = s.sampinfo[static_cast<std::size_t>(n)];
                const long grown = static_cast<long>(si.length) - static_cast<long>(si.from_length);
                if (si.from_length != 0 && (worst == 0 || grown > most)) {
                    worst = n;
                    most = grown;
                }
            }
            if (worst == 0) break; // none: each sample up to m is as without --retune
            restore(s.sampinfo[static_cast<std::size_t>(worst)]);
            costly |= 1u << worst;
            again = true;
        }
    }
    // The E5x rewritten, cell by cell, for the writer; 0 where it stays.
    for (int k = 0; k < s.e5.count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int shift = e5_with[i] != 0 ? shift_of(s, std::countr_zero(e5_with[i])) : 0;
        s.e5.param[i] =
            shift == 0 ? 0 : static_cast<u8>(0x50 | ((finetune_of(s.e5.param[i]) - shift) & 15));
    }
    u32 retuned = 0;
    for (int n = 1; n <= samples; ++n)
        if (s.sampinfo[static_cast<std::size_t>(n)].from_length != 0) retuned |= 1u << n;
    remove_finetune_bits(s.rep, retuned);
    warn(s.rep, code::retune_kept, kept);
    warn(s.rep, code::retune_too_long, too_long);
    warn(s.rep, code::retune_e5, for_e5, e5_first, true);
    warn(s.rep, code::retune_e5_many, over, over_at, true);
    warn(s.rep, code::retune_unplaces, costly, first_lost);
    return true;
}

namespace {

// The bytes the taps read, as the player plays them: a looped sample plays
// its loop over and over, so the taps past its end read its start, and
// within the loop the taps before its start read its end; the loop is then
// the loop's own resampling and joins without a click. The bytes before the
// loop keep reading what precedes it. A window of them, read in runs,
// moves on with the output.
constexpr long window_bytes = 512;
struct taps_input {
    std::array<std::int8_t, window_bytes> b;
    long at = 0;
    bool filled = false;
};
KST_PER_WORKER taps_input window;

// Fills the window from byte v on, within the loop where in_loop is set.
// False where the MOD holds fewer of the sample's bytes than it did.
bool fill(const sample& si, plat::source& mod, long v, bool in_loop, u32 held,
          std::uint64_t& short_at) {
    const long ls = si.from_loop_start, le = si.from_loop_end, n = si.from_length;
    const std::uint64_t at = si.mod_offset + static_cast<std::uint64_t>(si.skip);
    window.at = v;
    window.filled = true;
    for (long k = 0; k < window_bytes;) {
        long p = v + k;
        if (le != 0 && (p >= le || (in_loop && p < ls)))
            p = ls + ((p - ls) % (le - ls) + (le - ls)) % (le - ls);
        long run = std::min(window_bytes - k, p < 0 ? -p : (le != 0 ? le : n) - p);
        if (run <= 0) run = window_bytes - k; // past an unlooped sample's end
        std::int8_t* to = window.b.data() + k;
        std::size_t got = 0;
        if (p >= 0 && p < static_cast<long>(held)) {
            const auto want = static_cast<std::size_t>(std::min(run, static_cast<long>(held) - p));
            got =
                mod.read_at(at + static_cast<u32>(p), plat::bytes(reinterpret_cast<u8*>(to), want));
            if (got < want) {
                short_at = at + static_cast<u32>(p) + got;
                return false;
            }
        }
        std::fill(to + got, to + run, 0);
        k += run;
    }
    return true;
}

// The taps of one side of the output position: x[m * dir] is the byte at
// distance m + a / steps + sub / 2^22 from it.
[[gnu::noinline]] long side(const std::int8_t* x, int dir, u32 a, u32 sub) {
    const auto& lo = taps[a];
    const auto& hi = taps[a + 1];
    long sa = 0, sb = 0;
    for (int m = 0; m < half; ++m) {
        sa += x[m * dir] * lo[static_cast<std::size_t>(m)];
        sb += x[m * dir] * hi[static_cast<std::size_t>(m)];
    }
    // sub holds 9 bits of the position (2^-15 bytes): within 32 bits.
    return sa + ((sb - sa) * static_cast<long>(sub >> 7) >> 9);
}

} // namespace

bool write_retuned(const sample& si, plat::source& mod, outpos& out, std::uint64_t& short_at) {
    const std::uint64_t size = mod.size();
    const std::uint64_t at = si.mod_offset + static_cast<std::uint64_t>(si.skip);
    const u32 held =
        size > at ? static_cast<u32>(std::min<std::uint64_t>(si.from_length, size - at)) : 0;
    window.filled = false;
    // Output byte o stands at input byte o * st.in / st.out exactly: i, and
    // rem / st.out of a byte on.
    const step st = step_of(si);
    const u32 whole = st.in / st.out, part = st.in % st.out;
    std::array<u8, 256> chunk;
    std::size_t filled = 0;
    bool was_in_loop = false;
    u32 i = 0, rem = 0;
    for (u32 o = 0; o < si.length; ++o) {
        const bool in_loop = si.from_loop_end != 0 && o >= si.loop_start;
        const long lo = static_cast<long>(i) - half + 1;
        if (!window.filled || in_loop != was_in_loop || lo < window.at ||
            lo + 2 * half > window.at + window_bytes) {
            if (!fill(si, mod, lo, in_loop, held, short_at)) return false;
            was_in_loop = in_loop;
        }
        const std::int8_t* x = window.b.data() + (lo - window.at);
        // The distance to the byte before the position, in 2^-22 bytes (to
        // 2^-15), and to the one after it.
        const u32 before = (rem << 15) / st.out << 7;
        const u32 after = (steps << 16) - before;
        const long sum = side(x + half - 1, -1, before >> 16, before & 0xFFFF) +
                         side(x + half, 1, after >> 16, after & 0xFFFF);
        const long v = std::clamp((sum + (1L << (unit_bits - 1))) >> unit_bits, -128L, 127L);
        chunk[filled++] = static_cast<u8>(static_cast<std::int8_t>(v));
        if (filled == chunk.size() || o + 1 == si.length) {
            out.put(plat::cbytes(chunk.data(), filled));
            filled = 0;
        }
        i += whole;
        rem += part;
        if (rem >= st.out) {
            rem -= st.out;
            ++i;
        }
    }
    return true;
}

} // namespace kst
