/*
 * Turns a module into a MOD in one pass: export_module has the layout walked and accepted before
 * the output is begun, then write_mod fills the MOD front to back, from title and sample headers
 * through orders and patterns to the sample bytes. Offsets in the MOD are worked out from the
 * layout, so the highest pattern stored also fixes where the samples start. Losses gather as codes
 * and numbers in the report, and describe makes sentences of them only after the writing. The
 * job's buffers are shared by these steps and used again for the next module.
 */
#include "modexport.h"

#include "texts.h"

namespace kst {

namespace {

// A text field without the spaces that pad it, in a field of size bytes,
// NUL-filled; returns the length it had.
u32 put_text(u8* field, u32 size, const text& t) {
    const u32 n = static_cast<u32>(unpadded(t).size());
    // Runs over the whole field, so nothing of an earlier text stays in a reused buffer. A text
    // that fills the field has no NUL behind it.
    for (u32 i = 0; i < size; ++i) field[i] = i < n ? t[i] : 0;
    return n;
}

// The length a sample has in the MOD: even, and no longer than a MOD holds.
u32 mod_length(const record& r) {
    if (!placed(r)) return 0;
    // Rounds up first, then cuts: 1001 gives 1002, while 131071 gives 131072 and is cut to 131070.
    const u32 n = length(r) + (length(r) & 1);
    return n < mod::longest ? n : mod::longest;
}

// Sets every field of the header h, which write_mod reuses from sample to sample. At most four
// warnings come from one call (name, placing or length, volume, loop), and export_report's
// capacity counts on that.
void write_header(const layout_of& m, int n, u8* h, export_report& rep) {
    const record& r = m.sample(n);
    const u32 k = static_cast<u32>(n);
    if (const u32 had = put_text(h + mod::hdr::name, mod::name_size, r.name); had > mod::name_size)
        rep.warn({loss::name_cut, k, had});

    const u32 len = mod_length(r);
    if (!placed(r))
        rep.warn({loss::unplaced, k});
    else if (length(r) > mod::longest)
        rep.warn({loss::too_long, k, length(r)});
    else if (length(r) & 1)
        rep.warn({loss::odd_length, k, length(r)});
    // Lengths are stored in words: the longest, 131070 bytes, is 65535 words and just fits the 16
    // bits.
    plat::store_be16(h + mod::hdr::length, static_cast<u16>(len / 2));
    h[mod::hdr::finetune] = 0;

    // The module's scale runs from 166 to 230 for 0 to 64, so a byte of 240 is written as 64 and
    // one of 100 as 0.
    const u8 vol = mod_volume(r.volume);
    if (!mod_volume_fits(r.volume)) rep.warn({loss::volume_outside, k, r.volume, vol});
    h[mod::hdr::volume] = vol;

    // A loop keeps inside what the MOD holds of the sample.
    u32 start = r.loop_start < len ? r.loop_start : len;
    u32 end = r.loop_end < len ? r.loop_end : len;
    const bool loop = looped(r) && end > start;
    const bool odd = (start & 1) || (loop && (end & 1));
    // Both ends go down to a word: a loop from 101 to 205 becomes 100 to 204, stored as repeat 50
    // and repeat length 52.
    start &= ~1u;
    end &= ~1u;
    // A repeat length of one word is the MOD's "no loop", so a loop of one
    // word or less is lost, and so is one that ends where it starts or before.
    const bool kept = loop && end - start > 2;
    // An unplaced sample has a length of 0, which empties its loop too; it was reported above, so
    // its loop is not reported again.
    if (placed(r) && looped(r) && !kept)
        rep.warn({loss::loop_lost, k, r.loop_start, r.loop_end});
    else if (odd)
        rep.warn({loss::odd_loop, k, r.loop_start, r.loop_end});
    plat::store_be16(h + mod::hdr::repeat, static_cast<u16>(start / 2));
    plat::store_be16(h + mod::hdr::repeat_length, static_cast<u16>(kept ? (end - start) / 2 : 1));
}

// The first of several alike: how many, and where the first stood.
struct tally {
    loss_at w;
    // Counts every loss but keeps the place of the first alone, so a song with thousands of them
    // still takes one entry in the report.
    void add(u32 p, u32 r, u32 c, u32 e = 0) {
        if (w.a++ == 0) {
            w.b = p;
            w.c = r;
            w.d = c;
            w.e = e;
        }
    }
};

struct cell_losses {
    tally notes{{loss::notes_outside}};
    tally params{{loss::params_lost}};
    tally seconds{{loss::seconds_dropped}};
};

void put_cell(const event& e, bool opening, u32 p, u32 r, u32 c, u8* cell, cell_losses& lost) {
    const mod_event m = as_mod(e, opening);
    if (m.note_lost) lost.notes.add(p, r, c, e.note);
    if (m.param_lost) lost.params.add(p, r, c);
    if (m.second_lost) lost.seconds.add(p, r, c, e.effects);
    mod::store_cell(cell, m.cell);
}

} // namespace

// False comes only from reading f, with why set; by then part of the MOD may be written, and the
// caller has to abandon it.
bool write_mod(plat::source& f, const layout_of& m, plat::sink& out, export_work& w,
               export_report& rep, problem_at& why) {
    std::array<u8, mod::sample_header_size> h{};
    {
        std::array<u8, mod::title_size> t;
        if (const u32 had = put_text(t.data(), mod::title_size, m.title); had > mod::title_size)
            rep.warn({loss::title_cut, had});
        out.write_at(0, t);
    }
    for (int n = 1; n <= samples; ++n) {
        write_header(m, n, h.data(), rep);
        out.write_at(mod::sample_header_offset(n), h);
    }

    // The played entries; behind them the highest pattern, where none of
    // them names it, so that the MOD stores every pattern the module has.
    u32 played = m.song_length();
    if (played > mod::order_count) {
        rep.warn({loss::orders_cut, played});
        played = mod::order_count;
    }
    // Song length, restart byte and order list, written at once.
    constexpr u32 at = mod::songlen_offset, list = mod::orders_offset - at;
    // Indexes are relative to the song length byte, where the write starts, hence the subtraction
    // of at.
    std::array<u8, list + mod::order_count> orders{};
    orders[0] = static_cast<u8>(played);
    orders[mod::restart_offset - at] = mod::no_restart;
    u8 highest = 0;
    for (u32 i = 0; i < played; ++i) {
        orders[list + i] = m.orders[i];
        if (m.orders[i] > highest) highest = m.orders[i];
    }
    // A player finds the number of patterns from the highest entry in the list. With 10 entries
    // played, 7 the highest among them and maxpat 9, entry 10 becomes 9 while the song length
    // stays 10: pattern 9 is stored but not played. With all 128 entries played there is no room
    // for this, and patterns 8 and 9 are cut.
    if (highest < m.maxpat && played < mod::order_count) {
        orders[list + played] = m.maxpat;
        highest = m.maxpat;
    }
    if (highest < m.maxpat) rep.warn({loss::patterns_cut, highest, m.maxpat});
    out.write_at(at, orders);
    out.write_at(mod::tag_offset,
                 plat::cbytes(reinterpret_cast<const u8*>(mod::tag_31), mod::tag_size));

    cell_losses lost;
    for (u32 p = 0; p <= highest; ++p) {
        // All four tracks are unpacked before any cell is written, since the MOD interleaves them
        // row by row: row 2, channel 3 is cell 11 of the pattern.
        for (int c = 0; c < channels; ++c)
            if (!unpack_track(f, m, c, static_cast<int>(p), w.tracks[static_cast<std::size_t>(c)],
                              why))
                return false;
        for (u32 r = 0; r < static_cast<u32>(rows); ++r)
            for (u32 c = 0; c < static_cast<u32>(channels); ++c)
                put_cell(w.tracks[c][r], m.opening_row(static_cast<int>(p), static_cast<int>(r)), p,
                         r, c, &w.pattern[(r * channels + c) * mod::cell_size], lost);
        out.write_at(mod::header_size + p * mod::pattern_bytes, w.pattern);
    }
    for (const tally* t : {&lost.notes, &lost.params, &lost.seconds})
        if (t->w.a != 0) rep.warn(t->w);

    // The placed samples' bytes, in record order, as the module holds them.
    // Samples that follow one another in both files go in one copy: a
    // call for each would cost a collection more than cp takes for it.
    std::uint64_t from = m.sample_data_offset;
    // Must agree with the pattern loop above, which wrote highest + 1 patterns.
    std::uint64_t to = mod::header_size + (highest + 1u) * mod::pattern_bytes;
    std::uint64_t run_from = from, run_to = to, run = 0;
    // Writes the pending run. copy_from may do all of it, a part or nothing; the rest goes through
    // w.copy, so 10000 bytes left take pieces of 4096, 4096 and 1808. It leaves run_from and
    // run_to as they are, and the loop below sets them when the next run starts.
    auto flush = [&] {
        std::uint64_t done = run == 0 ? 0 : out.copy_from(f, run_from, run_to, run);
        while (done < run) {
            const u32 n = static_cast<u32>(
                run - done < w.copy.size() ? run - done : std::uint64_t(w.copy.size()));
            if (!f.read_all(run_from + done, plat::bytes(w.copy.data(), n))) {
                why = {fault::read_failed, run_from + done};
                return false;
            }
            out.write_at(run_to + done, plat::cbytes(w.copy.data(), n));
            done += n;
        }
        run = 0;
        return true;
    };
    for (const record& r : m.records) {
        if (!placed(r)) continue;
        const u32 len = mod_length(r);
        const u32 have = length(r) < len ? length(r) : len;
        // The run breaks where the two files stop keeping step. With lengths 1000, 1001 and 500,
        // the first two go as one run of 2001 bytes; the pad byte then puts the MOD a byte ahead,
        // and the third starts a new run. A cut sample breaks it too, as from skips the tail that
        // was not copied.
        if (from != run_from + run || to != run_to + run) {
            if (!flush()) return false;
            run_from = from;
            run_to = to;
        }
        run += have;
        if (have < len) { // the pad byte of an odd length
            if (!flush()) return false;
            const u8 zero = 0;
            out.write_at(to + have, plat::cbytes(&zero, 1));
        }
        from += length(r);
        to += len;
    }
    // The last run is still pending when the records end.
    if (!flush()) return false;
    return true;
}

// Which of a to e mean what depends on l.what, as listed at enum loss. The text is added to out,
// so the caller clears it first. The limits in the sentences are written out by hand and have to
// follow the mod constants.
void describe(const loss_at& l, const layout_of& m, message& out) {
    auto sample = [&](u32 n) -> message& {
        return out << "sample " << n << " \"" << unpadded(m.sample(static_cast<int>(n)).name)
                   << "\"";
    };
    auto first = [&] {
        out << "; the first in pattern " << l.b << ", row " << l.c << ", channel " << l.d;
    };
    switch (l.what) {
    case loss::title_cut:
        out << "the title has " << l.a << " characters; a MOD holds 20, and the rest is cut";
        break;
    case loss::name_cut:
        sample(l.a) << "'s name has " << l.b << " characters; a MOD holds 22, and the rest is cut";
        break;
    case loss::volume_outside:
        sample(l.a) << " has the volume byte " << l.b << ", outside 166 to 230; it is written as "
                    << l.c;
        break;
    case loss::unplaced:
        sample(l.a) << " had no place in the card, so the module holds none of its bytes; it is "
                       "written empty";
        break;
    case loss::odd_length:
        sample(l.a) << " is " << plat::counted{l.b, " byte", " bytes"}
                    << " long; a MOD holds even lengths, so a zero byte is added";
        break;
    case loss::too_long:
        sample(l.a) << " is " << l.b << " bytes long; a MOD holds 131070, and the rest is cut";
        break;
    case loss::odd_loop:
        sample(l.a) << "'s loop (" << l.b << " to " << l.c
                    << ") stands at an odd byte; a MOD holds words, so it is moved a byte down";
        break;
    case loss::loop_lost:
        sample(l.a) << "'s loop (" << l.b << " to " << l.c
                    << ") is no longer than a word; a MOD takes a one-word loop for none, so it "
                       "is left out";
        break;
    case loss::orders_cut:
        out << "the song plays " << l.a << " order entries; a MOD holds 128, and the rest is cut";
        break;
    case loss::patterns_cut:
        out << "a MOD whose 128 entries are all played stores patterns up to the highest played, "
            << l.a;
        if (l.b == l.a + 1)
            out << "; pattern " << l.b << " is left out";
        else
            out << "; patterns " << l.a + 1 << " to " << l.b << " are left out";
        break;
    case loss::notes_outside:
        out << l.a << (l.a == 1 ? " note is" : " notes are")
            << " not one of the 60 notes a MOD holds and " << (l.a == 1 ? "is" : "are")
            << " left out";
        first();
        out << " (note " << l.e << ")";
        break;
    case loss::params_lost:
        out << l.a << (l.a == 1 ? " tone portamento or vibrato" : " tone portamentos or vibratos")
            << " with a volume slide " << (l.a == 1 ? "has" : "have")
            << " a parameter of its own, which a MOD cannot hold with the slide; it is lost";
        first();
        break;
    case loss::seconds_dropped:
        out << l.a << (l.a == 1 ? " event has" : " events have")
            << " two effects; a MOD cell holds one, so the second is left out";
        first();
        break;
    }
}

plat::outcome export_module(plat::source& f, export_job& j, plat::output& out, plat::voice& v) {
    // The job may hold the last module's warnings; only the first count entries are read, so
    // resetting the count is enough.
    j.rep.count = 0;
    j.words.clear();
    if (!walk_module(f, j.m, j.why)) {
        describe_refusal(f, j.why, j.words);
        return {plat::ended::refused, j.words.view()};
    }
    // Comes after the walk, so a module that is refused there never begins an output.
    if (!out.begin()) return {plat::ended::not_begun, {}};
    const bool ok = write_mod(f, j.m, out.out(), j.work, j.rep, j.why);
    // Said even when the writing failed, and before the refusal is worded, because both use
    // j.words. The view returned below points into that buffer and holds until the job is used
    // again.
    for (int i = 0; i < j.rep.count; ++i) {
        j.words.clear();
        describe(j.rep.warnings[static_cast<std::size_t>(i)], j.m, j.words);
        v.warning(j.words.view());
    }
    if (!ok) {
        out.abandon();
        j.words.clear();
        describe(j.why, j.words);
        return {plat::ended::refused, j.words.view()};
    }
    if (!out.commit()) return {plat::ended::not_committed, {}};
    return {};
}

} // namespace kst
