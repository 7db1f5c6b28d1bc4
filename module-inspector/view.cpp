#include "view.h"

#include "lines.h"
#include "quoting.h"

namespace kstdump {

// The views' one line in hand (lines.h).
KST_PER_WORKER constinit lines::line lines::ln;

void lines::put_line(plat::console& out) {
    out.text(ln.view());
    ln.clear();
}

namespace {

using lines::ln;
using lines::put_line;
using plat::hex;
using plat::padded;

constexpr u32 bar_width = 20;
constexpr std::size_t line_width = 79; // a line of 80 leaves an empty row on DOS
constexpr int named_notes = 60;        // the entries of the period table

// The pattern in hand: not on the DOS program's 8 KiB stack.
KST_PER_WORKER constinit std::array<kst::track, kst::channels> tracks{};

// "C-0" to "B-4", three characters each.
constexpr auto note_names = [] {
    constexpr const char* steps = "C-C#D-D#E-F-F#G-G#A-A#B-";
    std::array<char, named_notes * 3> s{};
    for (int n = 0; n < named_notes; ++n) {
        s[static_cast<std::size_t>(n * 3)] = steps[n % 12 * 2];
        s[static_cast<std::size_t>(n * 3 + 1)] = steps[n % 12 * 2 + 1];
        s[static_cast<std::size_t>(n * 3 + 2)] = static_cast<char>('0' + n / 12);
    }
    return s;
}();

// Names come from DOS: anything outside printable ASCII would reach the
// terminal as control codes or broken UTF-8, so it shows as '.'. Padded
// with spaces to width columns, as "%-*s".
void printable(std::string_view s, std::size_t width = 0) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        ln << (u < 0x20 || u > 0x7E ? std::string_view(".") : std::string_view(&c, 1));
    }
    for (std::size_t i = s.size(); i < width; ++i) ln << " ";
}

u32 percent(u32 used, u32 room) {
    u32 p = (used * 100 + room / 2) / room;
    // A bank with a few bytes free must not look full.
    if (p == 100 && used < room) p = 99;
    return p;
}

void bar(u32 used, u32 room) {
    u32 filled = used * bar_width / room;
    if (filled > bar_width) filled = bar_width;
    if (filled == 0 && used != 0) filled = 1; // a bank in use never looks empty
    for (u32 i = 0; i < bar_width; ++i) ln << (i < filled ? "#" : "-");
}

// The column the line in hand has reached: it may hold a line end before.
std::size_t column() {
    const std::string_view s = ln.view();
    const std::size_t end = s.rfind('\n');
    return end == std::string_view::npos ? s.size() : s.size() - end - 1;
}

// A list of numbers after a heading, wrapped under its first number; room
// is kept for a closing bracket.
struct wrapped {
    plat::console& out;
    std::size_t indent = column();
    bool any = false;
    void add(u32 n) {
        const std::size_t digits = n < 10 ? 1 : n < 100 ? 2 : 3;
        if (any && column() + 2 + digits + 1 > line_width) {
            ln << ",\n";
            put_line(out);
            for (std::size_t i = 0; i < indent; ++i) ln << " ";
        } else if (any) {
            ln << ", ";
        }
        ln << n;
        any = true;
    }
};

void effect(u32 number, u8 param) {
    if (number == 0 && param == 0)
        ln << "---";
    else
        ln << hex{number} << hex{param, 2};
}

// What the cell's MOD effect leaves out of the event, after the row.
void also(const kst::event& e, const kst::mod_event& m, u32 channel) {
    if (!m.param_lost && !m.second_lost) return;
    ln << "  channel " << channel << " also ";
    if (m.param_lost)
        effect(e.effects & 0x0Fu, e.lowparam);
    else
        effect(e.effects >> 4u, e.highparam);
}

void cell(const kst::event& e, const kst::mod_event& m) {
    ln << note_name(e.note) << " ";
    if (e.sample == 0)
        ln << "--";
    else
        ln << hex{e.sample, 2};
    ln << " ";
    effect(m.cell.effect, m.cell.param);
}

// No name, no bytes, no loop and no volume: nothing a row would show.
bool unused(const kst::record& s) {
    return kst::unpadded(s.name).empty() && kst::placed(s) && kst::length(s) == 0 &&
           s.loop_start == 0 && s.loop_end == 0 && !kst::looped(s) &&
           kst::mod_volume_fits(s.volume) && kst::mod_volume(s.volume) == 0;
}

void instruments(const kst::layout_of& m, plat::console& out) {
    std::size_t w = 4;
    for (const kst::record& s : m.records)
        if (kst::unpadded(s.name).size() > w) w = kst::unpadded(s.name).size();
    ln << "\ninstruments\n #  ";
    printable("name", w);
    // Within 79 columns for a MOD's 22-character names: the DOS screen is
    // 80 wide.
    ln << " length   loop     to on    vol bank   start     end\n";
    put_line(out);
    for (int n = 1; n <= kst::samples; ++n) {
        const kst::record& s = m.sample(n);
        ln << padded{static_cast<u32>(n), 2};
        // A run of rows no sample uses, as most songs end with, is one line.
        if (unused(s)) {
            int last = n;
            while (last < kst::samples && unused(m.sample(last + 1))) ++last;
            if (last > n) ln << " to " << padded{static_cast<u32>(last), 2};
            ln << "  empty\n";
            put_line(out);
            n = last;
            continue;
        }
        ln << "  ";
        printable(kst::unpadded(s.name), w);
        ln << " ";
        if (kst::placed(s))
            ln << padded{kst::length(s), 6};
        else
            ln << "     -";
        ln << " " << padded{s.loop_start, 6} << " " << padded{s.loop_end, 6} << " "
           << (kst::looped(s) ? "on " : "off") << " ";
        // A byte no MOD volume gives shows as it stands.
        if (kst::mod_volume_fits(s.volume))
            ln << padded{kst::mod_volume(s.volume), 5};
        else
            ln << "(" << padded{s.volume, 3} << ")";
        if (kst::placed(s))
            ln << " " << padded{static_cast<u32>(bank_of(s)), 4} << " " << padded{s.start, 7} << " "
               << padded{s.end, 7} << "\n";
        else
            ln << " not in memory\n";
        put_line(out);
    }
}

void memory(const kst::layout_of& m, plat::console& out) {
    ln << "\nsample memory\n";
    put_line(out);
    const auto use = memory_use(m);
    for (int b = 0; b < kst::banks; ++b) {
        const bank_use& u = use[static_cast<std::size_t>(b)];
        ln << "bank " << static_cast<u32>(b) << " [";
        bar(u.used, u.room);
        ln << "] " << padded{percent(u.used, u.room), 3} << "%  " << padded{u.used, 6} << " of "
           << u.room << " bytes\n";
        put_line(out);
    }
    ln << "not in memory: ";
    bool any = false;
    for (int n = 1; n <= kst::samples; ++n)
        if (!kst::placed(m.sample(n))) {
            ln << (any ? ", " : "samples ") << static_cast<u32>(n);
            any = true;
        }
    ln << (any ? "\n" : "none\n");
    put_line(out);
}

} // namespace

std::array<bank_use, kst::banks> memory_use(const kst::layout_of& m) {
    std::array<bank_use, kst::banks> use{};
    for (int b = 0; b < kst::banks; ++b) use[static_cast<std::size_t>(b)].room = kst::bank_room(b);
    for (const kst::record& s : m.records)
        if (kst::placed(s) && bank_of(s) < kst::banks)
            use[static_cast<std::size_t>(bank_of(s))].used += kst::length(s);
    return use;
}

std::string_view note_name(u8 note) {
    if (note == 0) return "---";
    if (note > named_notes) return "???";
    return {note_names.data() + (note - 1) * 3, 3};
}

u32 tenths(u32 unpacked, u32 packed) {
    const u32 k = unpacked * 10 / packed, r = unpacked * 10 % packed;
    if (2 * r != packed) return 2 * r < packed ? k : k + 1;
    // Halfway between k and k + 1 tenths: the quotient is m / 20.
    const u32 m = 2 * k + 1;
    if (m % 5 == 0) return k % 2 == 0 ? k : k + 1; // a double holds it: to even
    // The double is m / 5 in 53 bits, scaled by 2^-2: it lies above the tie
    // when the bits cut off, m * 2^s mod 5 fifths, come to more than half.
    int s = 52; // 2^52 <= m * 2^s / 5 < 2^53
    if (m >= 5)
        for (u32 f = 5; f * 2 <= m; f *= 2) --s;
    else
        for (u32 g = m; g < 5; g *= 2) ++s;
    constexpr u32 powers[4] = {1, 2, 4, 3}; // 2^s mod 5
    return m % 5 * powers[s % 4] % 5 >= 3 ? k + 1 : k;
}

void report(const kst::layout_of& m, std::string_view file, plat::console& out) {
#ifdef KST_FOR_DOS
    ln << "file      " << file << "\n";
#else
    // A name that would break the line is quoted, as the messages quote it.
    ln << "file      ";
    plat::shown_name(file, [](std::string_view s) { ln << s; });
    ln << "\n";
#endif
    ln << "size      " << m.file_size << " bytes\n";
    ln << "magic     " << kst::magic << "\n";
    put_line(out);
    const std::string_view title = kst::unpadded(m.title);
    ln << "title";
    if (!title.empty()) ln << "     ";
    printable(title);
    ln << "\npatterns  " << static_cast<u32>(m.patterns()) << " (0 to " << u32{m.maxpat} << ")\n";
    put_line(out);
    ln << "orders    " << m.song_length() << ": ";
    wrapped list{out};
    for (u32 i = 0; i < m.song_length(); ++i) list.add(m.orders[i]);
    ln << (m.song_length() ? "\n" : "(none)\n");
    put_line(out);
    ln << "channels  " << static_cast<u32>(kst::channels) << "\n"; // the walk takes no other
    put_line(out);

    instruments(m, out);
    memory(m, out);

    const u32 count = static_cast<u32>(kst::channels * m.patterns());
    const u32 packed = static_cast<u32>(m.track_area_size());
    const u32 unpacked = count * kst::rows * kst::event_size;
    const u32 ratio = tenths(unpacked, packed);
    ln << "\ntrack area\n"
       << count << " tracks, " << packed << " bytes packed, " << unpacked << " unpacked, ratio "
       << ratio / 10 << "." << ratio % 10 << ":1\n";
    ln << "sample data: " << m.sample_data_size << " bytes at offset " << m.sample_data_offset
       << ", " << kst::placed_bytes(m) << " of them in placed samples\n";
    put_line(out);
}

bool patterns(plat::source& f, const kst::layout_of& m, plat::console& out, kst::problem_at& why) {
    for (int p = 0; p < m.patterns(); ++p) {
        for (int c = 0; c < kst::channels; ++c)
            if (!kst::unpack_track(f, m, c, p, tracks[static_cast<std::size_t>(c)], why))
                return false;
        ln << "\npattern " << static_cast<u32>(p) << " (";
        u32 i = 0;
        while (i < m.song_length() && m.orders[i] != p) ++i;
        if (i < m.song_length()) {
            ln << "played at order ";
            wrapped list{out};
            for (; i < m.song_length(); ++i)
                if (m.orders[i] == p) list.add(i);
            ln << ")\n";
        } else {
            ln << "not played)\n";
        }
        ln << "  ";
        for (int c = 0; c < kst::channels; ++c)
            ln << " | channel " << static_cast<u32>(c) << (c + 1 < kst::channels ? " " : "");
        ln << "\n";
        put_line(out);
        for (int r = 0; r < kst::rows; ++r) {
            const bool opening = m.opening_row(p, r);
            std::array<kst::mod_event, kst::channels> cells{};
            ln << padded{static_cast<u32>(r), 2, '0'};
            u32 marks = 0;
            for (std::size_t c = 0; c < tracks.size(); ++c) {
                const kst::event& e = tracks[c][static_cast<std::size_t>(r)];
                cells[c] = kst::as_mod(e, opening);
                marks += cells[c].mark;
                ln << " | ";
                cell(e, cells[c]);
            }
            // The tracker starts the song on the mark, which a MOD has no
            // effect for; a module made by hand may mark some channels only.
            if (marks != 0) ln << "  song starts";
            if (marks != 0 && marks < kst::channels) {
                ln << " (mark in channel";
                for (std::size_t c = 0, k = 0; c < tracks.size(); ++c)
                    if (cells[c].mark) ln << (k++ ? ", " : " ") << static_cast<u32>(c);
                ln << " only)";
            }
            for (std::size_t c = 0; c < tracks.size(); ++c)
                also(tracks[c][static_cast<std::size_t>(r)], cells[c], static_cast<u32>(c));
            ln << "\n";
            put_line(out);
        }
    }
    return true;
}

} // namespace kstdump
