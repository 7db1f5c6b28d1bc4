#include "kstwalk.h"

#include "fileprobe.h"
#include "texts.h"

#include <algorithm>
#include <new>

namespace kst {

namespace {

// The reads of one walk: each is bounded by the file's size first.
struct reader {
    plat::source& f;
    std::uint64_t size;
    problem_at& why;

    bool fail(const problem_at& p) {
        why = p;
        return false;
    }
    // Reads n bytes at off that the size says are there.
    bool take(std::uint64_t off, u8* buf, std::size_t n) {
        if (f.read_all(off, plat::bytes(buf, n))) return true;
        return fail({fault::read_failed, off});
    }
};

// The card's memory must be able to hold sample n where its record says,
// without touching another sample. Samples 1 to n-1 were checked before.
bool check_place(reader& in, const layout_of& m, int n) {
    const record& s = m.sample(n);
    if (!placed(s)) return true;
    const u32 at = record_offset(n) + rec::start;
    const u32 k = static_cast<u32>(n);
    if (s.end < s.start) return in.fail({fault::ends_early, at, k, s.start, s.end});
    if (s.start >= memory_size || s.end > memory_size)
        return in.fail({fault::outside_memory, at, k, s.start, s.end});
    if (s.start < reserved) return in.fail({fault::in_reserved, at, k, s.start});
    if (length(s) != 0 && s.start / bank != (s.end - 1) / bank)
        return in.fail({fault::crosses_bank, at, k, s.start, s.end});
    // The player would loop over the next sample's bytes.
    if (looped(s) && s.loop_end > length(s))
        return in.fail(
            {fault::loop_past_end, record_offset(n) + rec::loop_end, k, s.loop_end, length(s)});
    if (length(s) == 0) return true;
    for (int j = 1; j < n; ++j) {
        const record& o = m.sample(j);
        if (!placed(o) || length(o) == 0) continue;
        const u32 lo = s.start > o.start ? s.start : o.start;
        const u32 hi = s.end < o.end ? s.end : o.end;
        if (lo < hi)
            return in.fail(
                {fault::overlaps, at, k, s.start, s.end, static_cast<u32>(j), o.start, o.end});
    }
    return true;
}

// Unpacks the track at pos into t, or only walks it when t is null;
// pos ends just past it.
bool read_track(reader& in, std::uint64_t& pos, int c, int p, track* t) {
    const u32 ch = static_cast<u32>(c), pat = static_cast<u32>(p);
    // Every item takes at least one row for five bytes, so no track takes
    // more than these: the whole track is read at once.
    std::array<u8, rows * event_size> b;
    const std::size_t have = static_cast<std::size_t>(
        in.size > pos ? std::min<std::uint64_t>(b.size(), in.size - pos) : 0);
    if (!in.take(pos, b.data(), have)) return false;
    std::size_t i = 0; // of the item in hand, in b
    int row = 0;
    while (row < rows) {
        // An item is a plain event or the marker, a count and an event.
        if (i >= have) return in.fail({fault::track_past_end, pos + i, ch, pat});
        std::size_t n = event_size;
        int count = 1;
        if (b[i] == repeat_marker) {
            n = 2 + event_size;
            if (i + 1 >= have) return in.fail({fault::track_past_end, pos + i + 1, ch, pat});
            const u8 k = b[i + 1];
            if (k < min_repeat)
                return in.fail(
                    {fault::repeat_below_2, pos + i + 1, ch, pat, static_cast<u32>(row), k});
            if (row + k > rows)
                return in.fail(
                    {fault::repeat_past_64, pos + i + 1, ch, pat, static_cast<u32>(row), k});
            count = k;
        }
        const std::size_t ev = i + n - event_size;
        if (i + n > have) return in.fail({fault::track_past_end, pos + ev, ch, pat});
        const u8* e = &b[ev];
        // A player indexes its 31 instruments by this byte.
        if (e[1] > max_sample)
            return in.fail(
                {fault::sample_above_31, pos + ev + 1, ch, pat, static_cast<u32>(row), e[1]});
        if (t)
            for (int r = row; r < row + count; ++r)
                (*t)[static_cast<std::size_t>(r)] = event{e[0], e[1], e[2], e[3], e[4]};
        row += count;
        i += n;
    }
    pos += i;
    return true;
}

} // namespace

bool walk_module(plat::source& f, layout_of& m, problem_at& why) {
    // In place: a cleared copy to assign from would take 3 KiB of the DOS
    // program's stack.
    new (&m) layout_of{};
    m.file_size = f.size();
    reader in{f, m.file_size, why};

    // The fixed part in small pieces: the DOS stack has no room for it whole.
    std::array<u8, records_offset> head{};
    if (m.file_size < magic_size) return in.fail({fault::not_module, 0});
    if (!in.take(0, head.data(), magic_size)) return false;
    for (u32 i = 0; i < magic_size; ++i)
        if (head[i] != static_cast<u8>(magic[i])) return in.fail({fault::not_module, 0});
    if (m.file_size < fixed_size) return in.fail({fault::ends_in_fixed, m.file_size, m.file_size});
    if (!in.take(magic_size, head.data() + magic_size, records_offset - magic_size)) return false;

    for (u32 i = 0; i < text_size; ++i) m.title[i] = head[title_offset + i];
    if (head[zero_offset] != 0) return in.fail({fault::zero_byte, zero_offset, head[zero_offset]});
    if (head[count_offset] != samples)
        return in.fail({fault::sample_count, count_offset, head[count_offset]});

    for (int n = 1; n <= samples; ++n) {
        std::array<u8, record_size> r;
        if (!in.take(record_offset(n), r.data(), r.size())) return false;
        m.records[static_cast<std::size_t>(n - 1)] = load_record(r.data());
        if (!check_place(in, m, n)) return false;
    }

    if (!in.take(orders_offset, m.orders.data(), m.orders.size())) return false;
    std::array<u8, 2> bytes;
    if (!in.take(channel_offset, bytes.data(), bytes.size())) return false;
    if (bytes[0] != channels - 1) return in.fail({fault::channel_byte, channel_offset, bytes[0]});
    m.maxpat = bytes[1];
    if (m.maxpat >= max_patterns) return in.fail({fault::pattern_byte, maxpat_offset, m.maxpat});
    // A played pattern beyond maxpat has no tracks; the tracker would play
    // whatever follows the track area.
    for (u32 i = 0; i < m.song_length(); ++i)
        if (m.orders[i] > m.maxpat)
            return in.fail({fault::order_beyond, orders_offset + i, i, m.orders[i], m.maxpat});

    std::uint64_t pos = fixed_size;
    for (int c = 0; c < channels; ++c)
        for (int p = 0; p < m.patterns(); ++p) {
            m.track_at[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] =
                static_cast<u32>(pos);
            if (!read_track(in, pos, c, p, nullptr)) return false;
        }
    m.sample_data_offset = pos;
    m.sample_data_size = m.file_size - pos;

    // No record holds an offset: a reader finds sample n behind the placed
    // samples before it, so any other size leaves the samples unfindable.
    const std::uint64_t need = placed_bytes(m);
    if (m.sample_data_size != need)
        return in.fail({fault::sample_data_size,
                        m.sample_data_size < need ? m.file_size : m.sample_data_offset + need,
                        m.sample_data_size, need});
    return true;
}

bool unpack_track(plat::source& f, const layout_of& m, int c, int p, track& t, problem_at& why) {
    reader in{f, f.size(), why};
    std::uint64_t pos = m.track_at[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
    return read_track(in, pos, c, p, &t);
}

std::uint64_t placed_bytes(const layout_of& m) {
    std::uint64_t n = 0;
    for (const record& s : m.records)
        if (placed(s)) n += length(s);
    return n;
}

void describe_malformed(const problem_at& p, message& out) {
    out << "malformed at offset " << p.offset << ": ";
    describe(p, out);
}

void describe_refusal(plat::source& f, const problem_at& p, message& out) {
    if (p.what == fault::not_module) {
        std::array<u8, kind::probe_size> b;
        const std::uint64_t size = f.size();
        const std::size_t n = size < b.size() ? static_cast<std::size_t>(size) : b.size();
        if (f.read_all(0, plat::bytes(b.data(), n)))
            if (const kind::found k = kind::identify(b.data(), n)) {
                kind::tell(out, k, kind::tool::module, {});
                return;
            }
    }
    describe_malformed(p, out);
}

void describe(const problem_at& p, message& out) {
    auto where = [&](const char* sep) -> message& {
        return out << sep << "channel " << p.a << ", pattern " << p.b;
    };
    switch (p.what) {
    case fault::not_module:
        out << "not a module: it does not begin with " << magic;
        break;
    case fault::ends_in_fixed:
        out << "the file ends inside the fixed part (" << p.a << " of " << fixed_size << " bytes)";
        break;
    case fault::zero_byte:
        out << "the byte after the title is " << p.a << ", not 0";
        break;
    case fault::sample_count:
        out << "the sample count is " << p.a << ", not " << static_cast<u32>(samples);
        break;
    case fault::ends_early:
        out << "sample " << p.a << " ends (" << p.c << ") before it starts (" << p.b << ")";
        break;
    case fault::outside_memory:
        out << "sample " << p.a << " lies outside the card's 1 MiB of sample memory (" << p.b
            << " to " << p.c << ")";
        break;
    case fault::in_reserved:
        out << "sample " << p.a << " starts at " << p.b << ", in the reserved first " << reserved
            << " bytes of the card's memory";
        break;
    case fault::crosses_bank:
        out << "sample " << p.a << " crosses a bank boundary (" << p.b << " to " << p.c << ")";
        break;
    case fault::loop_past_end:
        out << "sample " << p.a << "'s loop ends at " << p.b << ", past its "
            << plat::counted{p.c, " byte", " bytes"};
        break;
    case fault::overlaps:
        out << "sample " << p.a << " (" << p.b << " to " << p.c << ") overlaps sample " << p.d
            << " (" << p.e << " to " << p.f << ") in the card's memory";
        break;
    case fault::channel_byte:
        out << "the channel byte is " << p.a << ", not " << static_cast<u32>(channels - 1)
            << " (4 channels)";
        break;
    case fault::pattern_byte:
        out << "the pattern byte is " << p.a << ", above the highest pattern number "
            << static_cast<u32>(max_patterns - 1);
        break;
    case fault::order_beyond:
        out << "order " << p.a << " plays pattern " << p.b << ", but the highest pattern is "
            << p.c;
        break;
    case fault::track_past_end:
        where("the track area runs past the end of the file (in ") << ")";
        break;
    case fault::repeat_below_2:
        out << "repeat count " << p.d << " is below 2";
        where(" (in ") << ", row " << p.c << ")";
        break;
    case fault::repeat_past_64:
        out << "repeat count " << p.d << " at row " << p.c << " takes the track past 64 rows";
        where(" (in ") << ")";
        break;
    case fault::sample_above_31:
        out << "sample number " << p.d << " is above " << u32(max_sample);
        where(" (in ") << ", row " << p.c << ")";
        break;
    case fault::sample_data_size:
        out << "the sample data holds " << plat::counted{p.a, " byte", " bytes"}
            << ", but the placed samples take " << p.b;
        break;
    case fault::read_failed:
        out << plat::texts::read_short << p.offset << plat::texts::may_have_changed;
        break;
    }
}

} // namespace kst
