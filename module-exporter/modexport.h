// A walked module back into a 4-channel, 31-sample ProTracker MOD ("M.K."),
// so that any MOD player can play it. What a MOD cannot hold is cut and
// said, as a warning. Freestanding, as the DOS build needs: no exceptions,
// no heap, the buffers the caller's.
#pragma once

#include "eventcell.h"
#include "kstwalk.h"
#include "modfmt.h"
#include "output.h"

#include <array>

namespace kst {

inline constexpr char kst2mod_banner[] =
    "kst2mod " KST_VERSION " - turns a Kestro module (V001) back into a 4-channel MOD\n";

// What the MOD could not take as the module held it.
enum class loss : u8 {
    title_cut,       // a: its length
    name_cut,        // a: sample, b: its length
    volume_outside,  // a: sample, b: the volume byte, c: the volume written
    unplaced,        // a: sample
    odd_length,      // a: sample, b: length
    too_long,        // a: sample, b: length
    odd_loop,        // a: sample, b: loop start, c: loop end
    loop_lost,       // a: sample, b: loop start, c: loop end
    orders_cut,      // a: entries played
    patterns_cut,    // a: the highest pattern kept, b: maxpat
    notes_outside,   // a: count; first at b: pattern, c: row, d: channel, e: note
    params_lost,     // a: count; first at b: pattern, c: row, d: channel
    seconds_dropped, // a: count; first at b: pattern, c: row, d: channel, e: the effects byte
};

struct loss_at {
    loss what{};
    u32 a = 0, b = 0, c = 0, d = 0, e = 0;
};

struct export_report {
    // Each sample can lose its name's end, volume, length and loop.
    static constexpr int capacity = 4 * samples + 8;
    std::array<loss_at, capacity> warnings{};
    int count = 0;
    void warn(const loss_at& w) {
        if (count < capacity) warnings[static_cast<std::size_t>(count++)] = w;
    }
};

// The buffers of one export: four tracks and one MOD pattern at a time,
// whatever the song's size.
struct export_work {
    std::array<track, channels> tracks{};
    std::array<u8, mod::pattern_bytes> pattern{};
    std::array<u8, 4096> copy{}; // sample bytes on their way
};

// Writes the MOD of the module m that walk_module accepted from f. False
// when f could no longer be read as the walk read it (why says where).
bool write_mod(plat::source& f, const layout_of& m, plat::sink& out, export_work& w,
               export_report& rep, problem_at& why);

// The warning's text; names come from m.
void describe(const loss_at& l, const layout_of& m, message& out);

// One module's export: its layout, the buffers, what the MOD could not
// hold, and the words of what is said of it. Large: the DOS build keeps
// one, statically, and the host one for the call.
struct export_job {
    layout_of m;
    export_work work;
    export_report rep;
    problem_at why;
    message words;
};

// Walks the module in f and writes its MOD into out, saying what the MOD
// could not hold. A refusal's words are in j.words: the module is
// malformed, or it could no longer be read as the walk read it.
plat::outcome export_module(plat::source& f, export_job& j, plat::output& out, plat::voice& v);

} // namespace kst
