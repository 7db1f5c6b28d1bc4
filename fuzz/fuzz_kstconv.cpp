// Arbitrary bytes through kstconv's step, convert_mod, in memory, on a
// source and sink that fail as the input's plan says (faults.h). Every
// input is either refused before a byte is written, or becomes a module
// that the inspector's checks accept and take apart exactly: fixed part,
// 4 x (maxpat + 1) tracks, each event the translation of its MOD cell
// (cells.h), then the bytes of the placed samples, each from its own place
// in the input.
#include "cells.h"
#include "convert.h"
#include "convertmod.h"
#include "faults.h"
#include "kstread.h"
#include "memfile.h"
#include "ptperiods.h"
#include "wellformed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_kstconv: %s\n", what.c_str());
    std::abort();
}

// What the input's own bytes say the module must be, for the layout the
// probe chose, read without the converter's code.
struct expect {
    bool whole = false; // header and every pattern present
    unsigned maxpat = 0;
    std::size_t sample_data = 0;
    std::array<std::size_t, 32> from{};     // first input byte of each sample the module holds
    std::array<std::uint32_t, 32> length{}; // bytes of it the module holds
    std::array<std::int8_t, 32> finetune{};
    std::uint32_t loud = 0, tuned = 0, no_loop = 0; // bit n: volume above 64, finetune, repeat 0
    bool four_tag = false;
};

// played: the patterns a song with hidden patterns keeps (0: the plain
// rule, the highest pattern of all 128 entries).
expect expected(const std::uint8_t* d, std::size_t n, bool st15, unsigned played = 0) {
    expect e;
    for (const char* t : {"M.K.", "M!K!", "M&K!", "FEST", "N.T.", "FLT4", "EXO4", "4CHN", "04CH",
                          "TDZ4", "NSMS", "LARD", "PATT"})
        if (n >= mod::header_size && std::memcmp(d + mod::tag_offset, t, mod::tag_size) == 0)
            e.four_tag = true;
    const mod::layout_info& l = st15 ? mod::st15_layout : mod::mod31_layout;
    if (n < l.pattern_offset) return e;
    e.maxpat = played
                   ? played - 1
                   : *std::max_element(d + l.order_offset, d + l.order_offset + mod::order_count);
    e.sample_data = l.pattern_offset + mod::pattern_bytes * (e.maxpat + std::size_t{1});
    e.whole = n >= e.sample_data;
    std::size_t at = e.sample_data;
    for (int s = 1; s <= l.samples; ++s) {
        const std::uint8_t* h = d + mod::sample_header_offset(s);
        const std::uint32_t len = plat::load_be16(h + mod::hdr::length) * 2u;
        const std::uint32_t start = plat::load_be16(h + mod::hdr::repeat);
        const std::uint32_t words = plat::load_be16(h + mod::hdr::repeat_length);
        // A looped Soundtracker sample is held from its loop start on, also
        // where the sample's end leaves the loop a word or a byte.
        const bool trimmed = st15 && words > 1 && start < len;
        e.from[static_cast<std::size_t>(s)] = at + (trimmed ? start : 0);
        e.length[static_cast<std::size_t>(s)] = trimmed ? len - start : len;
        e.finetune[static_cast<std::size_t>(s)] =
            static_cast<std::int8_t>(((h[mod::hdr::finetune] & 0x0F) ^ 8) - 8);
        if (len != 0) {
            e.loud |= (h[mod::hdr::volume] > 64 ? 1u : 0u) << s;
            e.tuned |= (e.finetune[static_cast<std::size_t>(s)] != 0 ? 1u : 0u) << s;
            e.no_loop |= (words == 0 ? 1u : 0u) << s;
        }
        at += len;
    }
    return e;
}

// The card's memory as the samples fill it, in record order: each in the
// lowest bank still open whose free bytes hold it whole and leave that
// bank's last byte free; a bank below it that lacked the room closes, with
// the room it had, but bank 3 never does, as a later, shorter sample may
// still fit there. A sample no bank holds gets no place, and the warning
// names the closed bank with the most room where that room would have held
// it (the lowest such bank on a tie).
struct placement {
    std::array<std::uint32_t, 32> start{}, end{};
    std::vector<std::string> warnings; // "unplaced n" or "closed n bank room"
};

placement placed(const std::array<std::uint32_t, 32>& length) {
    constexpr std::uint32_t bank = 0x40000;
    std::array<std::uint32_t, 4> used{32, 0, 0, 0}, room{};
    std::array<bool, 4> open{true, true, true, true};
    placement p;
    for (std::size_t n = 1; n <= 31; ++n) {
        bool put = false;
        for (std::size_t k = 0; k < 4 && !put; ++k) {
            if (open[k] && used[k] + length[n] <= bank - 1) {
                p.start[n] = static_cast<std::uint32_t>(k) * bank + used[k];
                used[k] += length[n];
                p.end[n] = static_cast<std::uint32_t>(k) * bank + used[k];
                put = true;
            } else if (open[k] && k != 3) {
                open[k] = false;
                room[k] = bank - 1 - used[k];
            }
        }
        if (put) continue;
        std::size_t best = 0;
        for (std::size_t k = 1; k < 3; ++k)
            if (room[k] > room[best]) best = k;
        p.warnings.push_back(room[best] >= length[n] && room[best] != 0
                                 ? "closed " + std::to_string(n) + " " + std::to_string(best) +
                                       " " + std::to_string(room[best])
                                 : "unplaced " + std::to_string(n));
    }
    return p;
}

// A Soundtracker edition's effects in ProTracker's terms: a second copy of
// the converter's table, written apart, that the cells are held to.
void as_edition(const std::uint8_t* raw, std::uint8_t ed, std::uint8_t* out) {
    std::memcpy(out, raw, mod::cell_size);
    std::uint8_t fx = raw[2] & 0x0F, param = raw[3];
    if (ed & kst::edition::ust) {
        switch (fx) {
        case 0x0: // an arpeggio; 1 and 2 do nothing
            if (param < 3) param = 0;
            break;
        case 0x1: // 1 is the arpeggio
            fx = 0x0;
            break;
        case 0x2: // a pitch bend: up by the low nibble, else down by the high
            if (param == 0) {
                fx = 0;
            } else if (param & 0x0F) {
                fx = 0x1;
                param &= 0x0F;
            } else {
                param >>= 4;
            }
            break;
        default:
            fx = 0;
            param = 0;
        }
    } else if (ed & kst::edition::st) {
        if (fx == 0xC) param &= 0x7F;
        if (fx == 0xF) param &= 0x0F;
        if (fx == 0xD) {
            if (ed & kst::edition::d_slide)
                fx = 0xA;
            else
                param = 0;
        } else if (fx == 0xE && (ed & kst::edition::auto_slide)) {
            fx = 0xA;
        }
    }
    out[2] = static_cast<std::uint8_t>((raw[2] & 0xF0) | fx);
    out[3] = param;
}

// Under --retune a set-finetune (E5x) that plays a retuned sample is
// rewritten to x less that sample's finetune. Which sample plays it follows
// the song's order, which the cell check does not walk: an event that
// differs from its cell only so passes where some retuned sample (the
// cell's own, where it names one) gives that value.
bool e5_retuned(const kst::event& want, const kst::event& got, std::uint32_t retuned,
                const std::array<std::int8_t, 32>& finetune) {
    const bool low = (want.effects & 0x0F) == 0x0E && want.lowparam >> 4 == 5;
    const bool high = want.effects >> 4 == 0x0E && want.highparam >> 4 == 5;
    if (!low && !high) return false;
    kst::event same = got;
    (low ? same.lowparam : same.highparam) = low ? want.lowparam : want.highparam;
    if (!(same == want)) return false;
    const int x = (((low ? want.lowparam : want.highparam) & 0x0F) ^ 8) - 8;
    const int y = ((low ? got.lowparam : got.highparam) >> 4) == 5
                      ? (((low ? got.lowparam : got.highparam) & 0x0F) ^ 8) - 8
                      : 99;
    for (int n = 1; n <= 31; ++n)
        if ((retuned >> n & 1) && (want.sample == 0 || want.sample == n) &&
            x - finetune[static_cast<std::size_t>(n)] == y)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t whole) {
    if (whole < faults::plan_size) return 0;
    faults::run r(input, whole);
    static kst::conversion c;
    // The plan's last byte's top bit: --retune.
    const bool retune = (r.p.extra & 0x80) != 0;
    if (const std::string e = r([retune](auto& in, auto& out, auto& v) {
            return kst::convert_mod(in, c, out, v, retune);
        });
        !e.empty())
        finding(e);
    const std::uint8_t* data = r.data;
    const std::size_t size = r.size;
    const testing_support::step_log& log = r.log;
    const plat::outcome& o = r.o;
    const kst::song& s = c.s;
    // Every warning said before the output is begun, also before a
    // refusal; every note once it is committed, and only then.
    std::size_t warnings = 0, notes = 0;
    for (int i = 0; i < s.rep.count; ++i)
        ++(kst::is_note(s.rep.warnings[static_cast<std::size_t>(i)].what) ? notes : warnings);
    auto said = [&log](std::size_t i) { return log[i].rfind("warning: ", 0) == 0 ? 9u : 0u; };
    std::size_t warned = 0;
    while (warned < log.size() && said(warned) != 0) ++warned;
    if (warned != warnings || (warned < log.size() && log[warned] != "begin"))
        finding("the warnings not said before the begin");
    const std::size_t committed = testing_support::where(log, "commit");
    const std::size_t noted = committed < log.size() ? log.size() - committed - 1 : 0;
    if (noted != (o.how == plat::ended::done ? notes : 0))
        finding("the notes not said once the module is in place");
    for (std::size_t i = committed + 1; i < log.size(); ++i)
        if (log[i].size() <= 6) finding("a note unsaid");
    if (r.src.cut || o.how == plat::ended::not_begun) return 0;
    if (o.how == plat::ended::refused) {
        if (testing_support::where(log, "begin") != log.size()) finding("refused while writing");
        if (!s.rep.refused) finding("refused without a reason");
        // Refusals are for files the module cannot carry, never for a
        // whole 4-channel song within 64 patterns.
        const expect want = expected(data, size, false);
        if (want.whole && want.maxpat < 64 && want.four_tag)
            finding("refused a whole 4-channel song: " +
                    testing_support::message(s.rep.refusal, s));
        return 0;
    }
    const bool st15 = s.kind == kst::layout::st15;
    // Hidden patterns the file does not hold are left out, and said.
    unsigned played = 0;
    for (int i = 0; i < s.rep.count; ++i)
        if (s.rep.warnings[static_cast<std::size_t>(i)].what == kst::code::hidden_patterns)
            played = s.rep.warnings[static_cast<std::size_t>(i)].b;
    const expect want = expected(data, size, st15, played);
    if (st15 && (want.four_tag || size < mod::st15_layout.pattern_offset + mod::pattern_bytes))
        finding("a tagged or short file read as 15-sample");
    if (!want.whole || want.maxpat >= 64)
        finding("accepted a file without its patterns, or with pattern " +
                std::to_string(want.maxpat));
    for (std::size_t i = 0; i < warned; ++i)
        if (log[i].size() <= said(i)) finding("a warning unsaid");
    const auto& m = r.out.sink.data();

    // Which warnings, sample by sample: volumes held, finetunes left (every
    // one without --retune; with it, those whose loop stays), repeats of 0,
    // and the places.
    std::uint32_t retuned = 0, kept = 0, finetune_left = 0, volume_held = 0, loop_zero = 0;
    std::vector<std::string> unplaced;
    for (int i = 0; i < s.rep.count; ++i) {
        const kst::problem& w = s.rep.warnings[static_cast<std::size_t>(i)];
        if (w.what == kst::code::volume_held) volume_held |= 1u << w.a;
        if (w.what == kst::code::finetune) finetune_left = w.a;
        // Each way --retune keeps a sample's own bytes: its loop too short,
        // its length past a MOD's, its E5x, or another sample's place.
        if (w.what == kst::code::retune_kept || w.what == kst::code::retune_too_long ||
            w.what == kst::code::retune_e5 || w.what == kst::code::retune_e5_many ||
            w.what == kst::code::retune_unplaces)
            kept |= w.a;
        if (w.what == kst::code::loop_zero) loop_zero = w.a;
        if (w.what == kst::code::unplaced) unplaced.push_back("unplaced " + std::to_string(w.a));
        if (w.what == kst::code::unplaced_closed)
            unplaced.push_back("closed " + std::to_string(w.a) + " " + std::to_string(w.b) + " " +
                               std::to_string(w.c));
    }
    const std::uint32_t samples = st15 ? 0xFFFEu : 0xFFFFFFFEu;
    if (volume_held != (want.loud & samples)) finding("the samples held to volume 64 misnamed");
    if (loop_zero != (want.no_loop & samples)) finding("the repeats of 0 misnamed");
    if (!retune && (kept != 0 || finetune_left != (want.tuned & samples)))
        finding("the finetuned samples misnamed");
    std::array<std::uint32_t, 32> length = want.length;
    for (int n = 1; n <= 31; ++n) {
        if (n > (st15 ? 15 : 31)) length[static_cast<std::size_t>(n)] = 0;
        if (retune && (want.tuned >> n & 1) && !(kept >> n & 1)) {
            retuned |= 1u << n;
            length[static_cast<std::size_t>(n)] = s.sampinfo[static_cast<std::size_t>(n)].length;
        }
    }
    if (retune && (finetune_left != kept || (kept & ~want.tuned) != 0))
        finding("the finetune warning names other samples than those kept");
    const placement pl = placed(length);
    if (unplaced != pl.warnings) finding("the samples without a place misnamed");

    // What the cells lose, kind by kind: how many and the first, in pattern
    // and cell order, as each warning names them. Notes outside the
    // module's, and a Soundtracker's self-repeating slides, on every row;
    // position jumps, tone portamentos of 0 and volumes above 64 but on the
    // opening row, whose cells carry the song's mark.
    {
        const std::size_t at = (st15 ? mod::st15_layout : mod::mod31_layout).pattern_offset;
        const std::uint8_t opening =
            data[(st15 ? mod::st15_layout : mod::mod31_layout).order_offset];
        struct lost {
            kst::code what;
            std::uint32_t count = 0, first = 0, period = 0;
        };
        std::array<lost, 5> l{{{kst::code::notes_dropped},
                               {kst::code::jumps_dropped},
                               {kst::code::portas_dropped},
                               {kst::code::auto_slides},
                               {kst::code::volumes_held}}};
        auto add = [](lost& k, std::uint32_t where, std::uint32_t period = 0) {
            if (k.count++ == 0) {
                k.first = where;
                k.period = period;
            }
        };
        for (std::uint32_t pat = 0; pat <= want.maxpat; ++pat)
            for (std::uint32_t i = 0; i < 64 * 4; ++i) {
                const std::uint8_t* raw = data + at + pat * mod::pattern_bytes + i * mod::cell_size;
                std::uint8_t cell[mod::cell_size];
                as_edition(raw, s.edition, cell);
                const unsigned period = (cell[0] & 0x0Fu) << 8 | cell[1];
                const int entry = cells::entry_of(period);
                const std::uint32_t where = pat * 256 + i;
                if ((s.edition & kst::edition::auto_slide) && (raw[2] & 0x0F) == 0xE)
                    add(l[3], where);
                if (period != 0 && (entry < 12 || entry > 48)) add(l[0], where, period);
                if (pat == opening && i < 4) continue;
                const int fx = cell[2] & 0x0F;
                if (fx == 0xB) add(l[1], where);
                if (fx == 0x3 && cell[3] == 0) add(l[2], where);
                if (fx == 0xC && cell[3] > 64) add(l[4], where);
            }
        for (const lost& k : l) {
            const kst::problem* w = nullptr;
            for (int i = 0; i < s.rep.count; ++i)
                if (s.rep.warnings[static_cast<std::size_t>(i)].what == k.what)
                    w = &s.rep.warnings[static_cast<std::size_t>(i)];
            const bool right = k.count == 0
                                   ? w == nullptr
                                   : w != nullptr && w->a == k.count && w->b == k.first / 256 &&
                                         w->c == k.first % 256 / 4 && w->d == k.first % 4 &&
                                         (k.what != kst::code::notes_dropped || w->e == k.period);
            if (!right)
                finding("the warning of code " + std::to_string(static_cast<int>(k.what)) + ": " +
                        std::to_string(k.count) + " cells, the first at " +
                        std::to_string(k.first) + ", " + (w ? "said otherwise" : "unsaid"));
        }
    }

    kstdump::module d;
    try {
        plat::mem_source ms(m, "fuzz.KST");
        d = kstdump::read_module(ms);
    } catch (const kstdump::malformed& e) {
        finding("module malformed at " + std::to_string(e.problem.offset) + ": " + e.what());
    }
    const kst::layout_of& k = d.layout;
    if (k.maxpat != want.maxpat) finding("pattern byte " + std::to_string(k.maxpat));
    if (d.tracks.size() != 4 * (want.maxpat + std::size_t{1}))
        finding(std::to_string(d.tracks.size()) + " tracks");
    if (k.sample_data_offset != 2291 + k.track_area_size()) finding("gap behind the tracks");
    for (std::size_t i = 128; i < 256; ++i)
        if (k.orders[i] != 0xFF) finding("order entry " + std::to_string(i));
    // Each event from its cell, on the layout's own pattern offset, a
    // Soundtracker edition's effects read in ProTracker's terms first.
    const std::size_t pats = (st15 ? mod::st15_layout : mod::mod31_layout).pattern_offset;
    const std::uint8_t first = data[(st15 ? mod::st15_layout : mod::mod31_layout).order_offset];
    const std::array<std::int8_t, 32>& tunes = want.finetune;
    for (int pat = 0; pat <= k.maxpat; ++pat)
        for (int ch = 0; ch < 4; ++ch)
            for (int r = 0; r < 64; ++r) {
                // The tempo a Soundtracker song carries stands in its own
                // cell of the opening row; the tests check that one.
                if (s.tempo != 0 && pat == first && r == 0 && ch == s.tempo_channel) continue;
                std::uint8_t cell[mod::cell_size];
                as_edition(data + pats + pat * mod::pattern_bytes + r * mod::row_bytes +
                               ch * mod::cell_size,
                           s.edition, cell);
                const kst::event want = cells::event_of(cell, pat == first && r == 0);
                const kst::event& e = d.track(ch, pat)[static_cast<std::size_t>(r)];
                if (!(e == want) && !(retune && e5_retuned(want, e, retuned, tunes)))
                    finding("pattern " + std::to_string(pat) + " row " + std::to_string(r) +
                            " channel " + std::to_string(ch) + ": event " + cells::said(e) +
                            ", not " + cells::said(want));
            }
    // Every record where the rule puts it. A retuned sample's length and
    // loop keep the ratio its finetune asks for within 3 cents, its loop on
    // whole words within it.
    for (int n = 1; n <= 31; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const kst::record& r = k.sample(n);
        if (r.start != pl.start[i] || r.end != pl.end[i])
            finding("sample " + std::to_string(n) + " placed at " + std::to_string(r.start) +
                    " to " + std::to_string(r.end) + ", not " + std::to_string(pl.start[i]) +
                    " to " + std::to_string(pl.end[i]));
        if (!(retuned >> n & 1) || !kst::placed(r)) continue;
        // ProTracker's own ratio for the finetune: its periods against
        // finetune 0's, the mean in cents over the notes C-1 to B-3.
        double cents_sharp = 0;
        for (int note = 0; note < 36; ++note)
            cents_sharp += std::log2(double(testing_support::pt_period(0, note)) /
                                     testing_support::pt_period(want.finetune[i], note));
        const double ratio = std::exp2(cents_sharp / 36);
        auto cents = [ratio](double from, double to) {
            return std::abs(1200 * std::log2(from / to / ratio));
        };
        const kst::sample& si = s.sampinfo[i];
        const double was = want.length[i], now = kst::length(r);
        if (kst::looped(r)) {
            const double loop = r.loop_end - r.loop_start,
                         had = si.from_loop_end - si.from_loop_start;
            if (r.loop_start % 2 || r.loop_end % 2 || r.loop_end > kst::length(r) || loop <= 0)
                finding("sample " + std::to_string(n) + ": a retuned loop off words or outside");
            if (cents(had, loop) > 3)
                finding("sample " + std::to_string(n) + ": a retuned loop " +
                        std::to_string(cents(had, loop)) + " cents off");
            // The length follows the loop's own ratio, to a word.
            if (std::abs(now - std::max<double>(r.loop_end, was * loop / had)) > 1.0001)
                finding("sample " + std::to_string(n) + ": retuned to " + std::to_string(now) +
                        " bytes, against its loop");
        } else if (std::abs(now - was / ratio) > 2.0001 + was / 32768 || kst::length(r) % 2) {
            // To a word, and the ratio held in 65536ths.
            finding("sample " + std::to_string(n) + ": retuned to " + std::to_string(now) +
                    " bytes from " + std::to_string(was));
        }
    }
    if (const std::string e = wellformed::mutated_held(
            m, static_cast<std::uint32_t>(size * 2654435761u) ^ data[size / 2]);
        !e.empty())
        finding(e);

    // Each placed sample's bytes unchanged from its own place; only what
    // the input lacks is zero. Whole-span compares: a byte loop here,
    // instrumented, would take most of the time.
    std::size_t at = k.sample_data_offset;
    for (int n = 1; n <= 31; ++n) {
        const kst::record& r = k.sample(n);
        if (!kst::placed(r)) continue;
        if (retuned >> n & 1) { // its bytes the resampler's
            at += kst::length(r);
            continue;
        }
        if (st15 && n > 15 && kst::length(r) != 0) finding("a sample past 15 holds bytes");
        const std::size_t from = want.from[static_cast<std::size_t>(n)], len = kst::length(r);
        const std::size_t have = from < size ? std::min(len, size - from) : 0;
        if (have != 0 && std::memcmp(m.data() + at, data + from, have) != 0)
            finding("sample " + std::to_string(n) + " differs from the input");
        for (std::size_t i = have; i < len; ++i)
            if (m[at + i] != 0) finding("missing bytes of sample " + std::to_string(n));
        at += len;
    }
    if (at != m.size()) finding("bytes behind the last sample");
    return 0;
}
