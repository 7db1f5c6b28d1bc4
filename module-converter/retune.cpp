#include "retune.h"

#include "place.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace kst {

namespace {

// A Kaiser-windowed sinc of 64 taps: its stop band lies 90 dB down, and
// its pass band reaches 95% of the band the slower rate keeps, so nothing
// folds back audibly when a sample is shortened.
constexpr int half = 32;     // taps on each side
constexpr int phases = 512;  // rows of the kernel between two input bytes
constexpr double beta = 9.0; // the window's shape
constexpr double pass = 0.95;
constexpr double most_cents = 3;

struct kernel {
    std::array<float, (phases + 1) * 2 * half> taps;
};

// Per thread, as the host converts files at once: 128 KiB of a sample's
// bytes and the kernel.
thread_local std::array<u8, mod::longest> from;
thread_local kernel k;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int i = 1; i < 40 && term > 1e-12 * sum; ++i) {
        term *= (x / (2 * i)) * (x / (2 * i));
        sum += term;
    }
    return sum;
}

// Row p, tap j holds the kernel at distance j - half + 1 - p / phases from
// the output position: the low-pass below the slower rate's Nyquist.
void make_kernel(double ratio) {
    const double fc = pass * std::min(1.0, 1.0 / ratio);
    const double norm = bessel_i0(beta);
    for (int p = 0; p <= phases; ++p)
        for (int j = 0; j < 2 * half; ++j) {
            const double x = j - half + 1 - static_cast<double>(p) / phases;
            const double w = x / half;
            const double win = std::abs(w) >= 1 ? 0 : bessel_i0(beta * std::sqrt(1 - w * w)) / norm;
            const double a = std::numbers::pi * fc * x;
            const double sinc = x == 0 ? 1 : std::sin(a) / a;
            k.taps[static_cast<std::size_t>(p * 2 * half + j)] =
                static_cast<float>(fc * sinc * win);
        }
}

u32 on_words(double bytes) {
    return 2 * static_cast<u32>(std::lround(bytes / 2));
}

// Input bytes per output byte for finetunes -8 to +7, in 65536ths.
// ProTracker plays a finetune at a period of its own table for each note,
// not at 2^(finetune/96): each ratio is the mean, in cents, of its periods
// of finetune 0 against those of the finetune over C-1 to B-3, which
// leaves each note within a few cents.
constexpr std::array<u32, 16> finetune_ratios{61852, 62252, 62691, 63119, 63598, 64032,
                                              64508, 65001, 65536, 65920, 66407, 66870,
                                              67363, 67846, 68335, 68852};

double finetune_ratio(const sample& si) {
    return finetune_ratios[static_cast<std::size_t>(si.finetune + 8)] / 65536.0;
}

// Input bytes per output byte: the finetune's, or where the sample loops,
// the loop's own, which maps the loop onto whole words.
double ratio_of(const sample& si) {
    if (si.from_loop_end == 0) return finetune_ratio(si);
    return static_cast<double>(si.from_loop_end - si.from_loop_start) /
           (si.loop_end - si.loop_start);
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
u32 unplaced(std::array<sample, samples + 1> sampinfo) {
    bank_cursors cursors;
    u32 bits = 0;
    for (int n = 1; n <= samples; ++n)
        if (!place(cursors, sampinfo[static_cast<std::size_t>(n)])) bits |= 1u << n;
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

// The set-finetune effects (E5x) the song plays, cell by cell: the samples
// each plays with (bit n for sample n), 0 for a cell that is none or is
// never played. song::e5 holds their parameters meanwhile.
thread_local std::array<u32, max_patterns * cells> e5_with;

bool is_e5(const mod::cell& c) {
    return c.effect == mod::fx::extended && c.param >> 4 == 5;
}

int finetune_of(u8 e5_param) {
    return ((e5_param & 15) ^ 8) - 8;
}

// Walks the orders as the module plays them, through twice, since the
// samples the song ends with go on when it starts again: each channel plays
// the last sample a cell named. A break goes on at the next order's row it
// names, as ProTracker reads its decimal digits. False, with the offset in
// failed, where a pattern cannot be read.
bool find_e5(plat::source& mod, song& s, u32& failed) {
    e5_with.fill(0);
    s.e5.fill(0);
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
                    e5_with[p * cells + i] |= 1u << current[c];
                    s.e5[p * cells + i] = cl.param;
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
// rewrites, those samples keep their bytes. Returns the samples restored,
// with the first such cell in first.
u32 keep_for_e5(song& s, u32& first) {
    u32 kept = 0;
    for (bool again = true; again;) {
        again = false;
        for (u32 i = 0; i < e5_with.size(); ++i) {
            const u32 with = e5_with[i];
            if (with == 0) continue;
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
            const int x = finetune_of(s.e5[i]);
            if (!two && x - shift >= -8 && x - shift <= 7) continue;
            for (int n = 1; n <= samples; ++n)
                if ((retuned >> n & 1) != 0) restore(s.sampinfo[static_cast<std::size_t>(n)]);
            if (kept == 0) first = i;
            kept |= retuned;
            again = true;
        }
    }
    return kept;
}

} // namespace

bool retune_samples(plat::source& mod, song& s) {
    const u32 unplaced_before = unplaced(s.sampinfo);
    u32 kept = 0, too_long = 0;
    for (int n = 1; n <= samples; ++n) {
        sample& si = s.sampinfo[static_cast<std::size_t>(n)];
        if (si.finetune == 0 || si.length == 0) continue;
        const double r = finetune_ratio(si);
        double ratio = r;
        u32 start = on_words(si.loop_start / r), end = 0;
        if (si.loop_flags != 0) {
            // A short loop's pitch is its length: a word more or less is
            // many cents there.
            const u32 loop = si.loop_end - si.loop_start;
            const u32 held = std::max<u32>(2, on_words(loop / r));
            ratio = static_cast<double>(loop) / held;
            if (std::abs(1200 * std::log2(ratio / r)) > most_cents) {
                kept |= 1u << n;
                continue;
            }
            start = on_words(si.loop_start / ratio);
            end = start + held;
        }
        // kst2mod's MOD would cut a sample longer than a MOD holds.
        const u32 length = std::max(end, on_words(si.length / ratio));
        if (length > mod::longest) {
            too_long |= 1u << n;
            continue;
        }
        si.from_length = si.length;
        si.from_loop_start = si.loop_start;
        si.from_loop_end = si.loop_flags != 0 ? si.loop_end : 0;
        si.length = length;
        si.loop_start = std::min(start, si.length);
        si.loop_end = end;
    }
    u32 failed = 0;
    if (!find_e5(mod, s, failed)) return s.rep.refuse({code::read_failed, failed});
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
    s.any_e5 = false;
    for (u32 i = 0; i < s.e5.size(); ++i) {
        const int shift = e5_with[i] != 0 ? shift_of(s, std::countr_zero(e5_with[i])) : 0;
        s.e5[i] = shift == 0 ? 0 : static_cast<u8>(0x50 | ((finetune_of(s.e5[i]) - shift) & 15));
        s.any_e5 |= s.e5[i] != 0;
    }
    u32 retuned = 0;
    for (int n = 1; n <= samples; ++n)
        if (s.sampinfo[static_cast<std::size_t>(n)].from_length != 0) retuned |= 1u << n;
    remove_finetune_bits(s.rep, retuned);
    if (kept != 0) s.rep.warn({code::retune_kept, kept});
    if (too_long != 0) s.rep.warn({code::retune_too_long, too_long});
    if (for_e5 != 0)
        s.rep.warn({code::retune_e5, for_e5, e5_first / cells, e5_first % cells / channels,
                    e5_first % channels});
    if (costly != 0) s.rep.warn({code::retune_unplaces, costly, first_lost});
    return true;
}

bool write_retuned(const sample& si, plat::source& mod, outpos& out, std::uint64_t& short_at) {
    const u32 n = si.from_length;
    const std::uint64_t size = mod.size();
    const std::uint64_t at = si.mod_offset + static_cast<std::uint64_t>(si.skip);
    const u32 want = size > at ? static_cast<u32>(std::min<std::uint64_t>(n, size - at)) : 0;
    const std::size_t got = want != 0 ? mod.read_at(at, plat::bytes(from.data(), want)) : 0;
    if (got < want) {
        short_at = at + got;
        return false;
    }
    std::fill(from.begin() + static_cast<std::ptrdiff_t>(got), from.begin() + n, 0);

    const double ratio = ratio_of(si);
    make_kernel(ratio);
    const long ls = si.from_loop_start, le = si.from_loop_end;
    // A looped sample plays its loop over and over: the taps past its end
    // read its start, and within the loop the taps before its start read
    // its end, so the loop is the loop's own resampling and joins without a
    // click. The bytes before the loop keep reading what precedes it.
    auto byte = [&](long p, bool in_loop) -> float {
        if (le != 0 && (p >= le || (in_loop && p < ls)))
            p = ls + ((p - ls) % (le - ls) + (le - ls)) % (le - ls);
        if (p < 0 || p >= static_cast<long>(n)) return 0;
        return static_cast<float>(static_cast<std::int8_t>(from[static_cast<std::size_t>(p)]));
    };
    std::array<u8, 4096> chunk;
    std::size_t filled = 0;
    for (u32 o = 0; o < si.length; ++o) {
        const bool in_loop = le != 0 && o >= si.loop_start;
        const double pos = o * ratio;
        const long i = static_cast<long>(std::floor(pos));
        const double ph = (pos - i) * phases;
        const int row = static_cast<int>(ph);
        const float t = static_cast<float>(ph - row);
        const float* a = &k.taps[static_cast<std::size_t>(row * 2 * half)];
        const float* b = row < phases ? a + 2 * half : a;
        float sum = 0;
        const long lo = i - half + 1;
        if (lo >= (in_loop ? ls : 0) && lo + 2 * half <= (le != 0 ? le : static_cast<long>(n))) {
            // Inside the bytes and the loop, as nearly every byte is.
            const std::int8_t* x = reinterpret_cast<const std::int8_t*>(from.data()) + lo;
            for (int j = 0; j < 2 * half; ++j) sum += x[j] * (a[j] + t * (b[j] - a[j]));
        } else {
            for (int j = 0; j < 2 * half; ++j)
                sum += byte(lo + j, in_loop) * (a[j] + t * (b[j] - a[j]));
        }
        const long v = std::clamp(std::lround(sum), -128L, 127L);
        chunk[filled++] = static_cast<u8>(static_cast<std::int8_t>(v));
        if (filled == chunk.size() || o + 1 == si.length) {
            out.put(plat::cbytes(chunk.data(), filled));
            filled = 0;
        }
    }
    return true;
}

} // namespace kst
