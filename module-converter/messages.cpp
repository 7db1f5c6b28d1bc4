/*
 * Turns a reported problem and its numbers into the sentence the user reads, appended to a fixed
 * line. A switch on the problem's code picks the sentence; the numeric fields are counts, offsets,
 * bit masks or cell places, depending on that code. Sample names, lengths and finetunes come from
 * the song, so its sample table must be filled before a problem that names samples is described.
 * Small helpers write the parts several sentences share, and a count or the number of bits in a
 * mask decides between singular and plural.
 */
#include "messages.h"

#include "fileprobe.h"
#include "packedfmt.h"
#include "texts.h"

namespace kst {

// Zero takes the plus sign, "+0". The sign is written by hand and the magnitude follows as an
// unsigned number, so -3 becomes "-" and then 3.
line& operator<<(line& out, with_sign n) {
    return out << (n.v < 0 ? "-" : "+") << static_cast<u32>(n.v < 0 ? -n.v : n.v);
}

line& operator<<(line& out, tag_text t) {
    static const char hex[] = "0123456789ABCDEF";
    for (u8 c : t.tag) {
        // The quote and the backslash are escaped as well: the messages put the tag in quotes, and
        // a bare backslash could be mistaken for the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            const char ch = static_cast<char>(c);
            out << std::string_view(&ch, 1);
        } else {
            // High nibble first: 0xB4 gives hex[11] and hex[4], so \xB4. The array has no
            // terminating NUL, hence the explicit length of 4 below.
            const char esc[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            out << std::string_view(esc, 4);
        }
    }
    return out;
}

namespace {

// n indexes sampinfo directly, with entries 1 to 31 for the samples, so the number printed is the
// MOD's own, counted from 1.
void sample_name(const song& s, u32 n, line& out) {
    out << "sample " << n << " \"" << unpadded(s.sampinfo[n].name) << "\"";
}

// "sample 3" or "samples 3, 5", from a bit for each sample n; with the
// finetunes where tuned.
void sample_list(u32 bits, const song& s, bool tuned, line& out) {
    int listed = 0;
    for (u32 n = 1; n <= static_cast<u32>(samples); ++n) {
        if ((bits >> n & 1) == 0) continue;
        // True when no bit but n is set. Bits 0x28 stand for samples 3 and 5: at n = 3 the rest is
        // 0x20, so "samples 3" is written, then ", 5". Bits 0x08 leave no rest and give "sample
        // 3".
        const bool one = (bits & ~(1u << n)) == 0;
        out << (listed++ != 0 ? ", " : one ? "sample " : "samples ") << n;
        if (tuned) out << " (" << with_sign{s.sampinfo[n].finetune} << ")";
    }
}

// Clearing the lowest set bit leaves 0 when there was just one: 0x08 & 0x07 is 0, 0x28 & 0x27 is
// 0x20. An empty mask passes too, so callers report a mask only once it has a bit.
bool one_sample(u32 bits) {
    return (bits & (bits - 1)) == 0;
}

// Where the first of the cells a warning counts stands.
void first_at(const problem& p, line& out) {
    // All three count from 0. For scan_cells's warnings they are split from one cell number: 549
    // is pattern 549 / 256 = 2, and the remaining 37 is row 9, channel 1.
    out << "; the first in pattern " << p.b << ", row " << p.c << ", channel " << p.d;
}

} // namespace

// Appends to out without clearing it, so the caller empties the line first, as words() in
// convertmod.cpp does. The switch has no default: a code without a case here would add nothing,
// and the user would get an empty message.
void describe(const problem& p, const song& s, line& out) {
    switch (p.what) {
    case code::too_short:
        out << "too short for a MOD (" << plat::counted{p.a, " byte", " bytes"}
            << "; the header alone takes ";
        out << mod::header_size << ")";
        break;
    case code::multichannel:
        out << "not a 4-channel MOD (tag \"" << tag_text{p.tag} << "\" means ";
        out << plat::counted{p.a, " channel", " channels"} << ")";
        break;
    case code::other_format:
        kind::tell(out, {static_cast<int>(p.a)}, kind::tool::kstconv, {});
        break;
    case code::not_mod:
        out << "not a MOD: no MOD tag at byte " << mod::tag_offset
            << ", and its sample headers are not a MOD's";
        break;
    case code::packed:
        // p.a is an index into packed::magics and must lie inside that table; it is not checked
        // here.
        out << plat::texts::it_is << packed::magics[p.a].name << plat::texts::unpack_first;
        break;
    case code::pattern_above_63:
        out << "the order list names pattern " << p.a;
        out << "; a module holds patterns 0 to " << u32(max_patterns - 1) << " only";
        break;
    case code::ends_in_patterns:
        // p.a is the file's size and p.c the offset where the patterns should end, both counted
        // from the file's start, so the user can compare them.
        out << "the file ends inside its pattern data (" << p.a << " bytes; ";
        out << plat::counted{p.b, " pattern", " patterns"} << (p.b == 1 ? " needs " : " need ")
            << p.c << ")";
        break;
    case code::read_failed:
        out << plat::texts::read_short << p.a << plat::texts::may_have_changed;
        break;
    case code::unknown_tag:
        out << "unknown format tag \"" << tag_text{p.tag};
        out << "\"; converting it as a " << u32(channels) << "-channel, " << u32(mod::samples);
        out << "-sample MOD";
        break;
    case code::volume_held:
        sample_name(s, p.a, out);
        out << " has the volume " << p.b << ", above the highest, 64; it plays at 64";
        break;
    case code::finetune:
        // The mask holds finetuned samples that have data. With 3 and 5 set, the list reads
        // "samples 3 (+2), 5 (-1)", and the closing words give those figures their unit.
        sample_list(p.a, s, true, out);
        out << (one_sample(p.a) ? " is finetuned, which a module cannot hold; it plays"
                                : " are finetuned, which a module cannot hold; they play");
        out << " off pitch by that many eighths of a semitone";
        break;
    case code::notes_dropped:
        out << p.a << (p.a == 1 ? " note lies" : " notes lie");
        out << " outside the notes a module holds (B-0 to B-3) and";
        out << (p.a == 1 ? " is" : " are") << " left out";
        first_at(p, out);
        out << " (period " << p.e << ")";
        break;
    case code::jumps_dropped:
        out << p.a
            << (p.a == 1 ? " position jump (effect B) is" : " position jumps (effect B) are");
        out << " left out, since the tracker plays the order list through";
        first_at(p, out);
        // p.e is what count_tunes found. A single tune loses nothing by playing straight through,
        // so the addition appears from two on.
        if (p.e > 1)
            out << "; the order list holds " << p.e << " tunes, which then play one after another";
        break;
    case code::portas_dropped:
        out << p.a
            << (p.a == 1 ? " tone portamento with parameter 0 (effect 3) is"
                         : " tone portamentos with parameter 0 (effect 3) are");
        out << " left out";
        first_at(p, out);
        break;
    case code::unplaced:
        sample_name(s, p.a, out);
        out << " (" << s.sampinfo[p.a].length;
        out << " bytes) does not fit in the card's 1 MiB sample memory; it gets no place and "
               "will not play";
        break;
    case code::unplaced_closed:
        sample_name(s, p.a, out);
        out << " (" << s.sampinfo[p.a].length << " bytes) gets no place and will not play: ";
        out << "bank " << p.b << " had room for it, but was closed with "
            << plat::counted{p.c, " byte", " bytes"};
        out << " free when an earlier sample did not fit there";
        break;
    case code::sample_data_short:
        out << "the sample data is " << plat::counted{p.a, " byte", " bytes"} << " short of the "
            << p.b;
        out << " the placed samples take; the missing bytes are written as zeros";
        break;
    case code::hidden_patterns:
        // p.a is the highest pattern in the whole order list, leftovers included; p.b is the
        // number of patterns kept, the highest played one plus 1.
        out << "the order list names pattern " << p.a << " after the song's end, but the file ";
        out << "holds only the patterns the song plays (" << p.b << ") and the samples; the ";
        out << "others are left out";
        break;
    case code::restart_dropped:
        out << "the song goes on from order entry " << p.a << " of " << p.b;
        out << " when it ends; the module plays it again from its start";
        break;
    case code::control_bytes:
        out << p.a << (p.a == 1 ? " control byte" : " control bytes");
        out << " in the title and the sample names";
        out << (p.a == 1 ? " becomes a space" : " become spaces");
        break;
    case code::tempo_lost:
        out << "the tempo byte " << p.a << " sets " << p.b << " beats a minute, which";
        out << " the module cannot hold (a set-speed effect of 32 to 255 in a cell of the";
        out << " song's first row without an effect); it plays at 125";
        break;
    case code::auto_slides:
        out << p.a
            << (p.a == 1 ? " auto-slide (effect E) slides the volume on its own row only, where "
                           "the Soundtracker went on after it"
                         : " auto-slides (effect E) slide the volume on their own rows only, "
                           "where the Soundtracker went on after them");
        first_at(p, out);
        break;
    case code::retune_kept:
    case code::retune_too_long:
    case code::retune_e5:
    case code::retune_e5_many:
    case code::retune_unplaces: {
        // Each names the samples that keep the MOD's bytes, and why.
        const bool one = one_sample(p.a);
        sample_list(p.a, s, false, out);
        // The five codes share "stays as in the MOD". This one gives its reason before those
        // words, the others after them behind a colon.
        if (p.what == code::retune_kept)
            out << (one ? " loops" : " loop") << " too briefly to be retuned within 3 cents and";
        out << (one ? " stays" : " stay") << " as in the MOD";
        if (p.what == code::retune_too_long) {
            out << ": retuned," << (one ? " it" : " each") << " would grow past the ";
            out << u32(2 * 0xFFFF) << " bytes a MOD's sample holds";
        } else if (p.what == code::retune_e5) {
            out << ": a set-finetune effect (E5x) that plays " << (one ? "it" : "them");
            out << " would then need a finetune beyond -8 to +7, or two at once";
            first_at(p, out);
        } else if (p.what == code::retune_e5_many) {
            out << ": " << (one ? "it is" : "they are") << " played by set-finetune effects (E5x)";
            out << " past the " << u32(e5_cells) << " that can be rewritten";
            first_at(p, out);
        } else if (p.what == code::retune_unplaces) {
            // p.a is the mask of samples left unretuned, while p.b is the number of one sample,
            // the one that would lose its place.
            out << ": at " << (one ? "its" : "their") << " retuned length, ";
            sample_name(s, p.b, out);
            out << " would find no place in the card's memory";
        }
        break;
    }
    case code::edition:
        // p.a is a set of bits. The ust bit alone decides the text; without it, the second text is
        // used whatever else is set.
        out << ((p.a & edition::ust) != 0
                    ? "read as an Ultimate Soundtracker song: effect 1 is an arpeggio, 2 a "
                      "pitch bend, and the others do nothing"
                    : "read as a song of a Soundtracker before 2.0: effect D is a volume slide");
        break;
    case code::tempo_rounded:
        // p.a is in hundredths of a beat. The ".0" keeps the leading zero of a small remainder:
        // 12403 gives 124, ".0" and 3, so 124.03, where a plain "." would read 124.3.
        out << "the song's tempo of " << p.a / 100 << (p.a % 100 < 10 ? ".0" : ".") << p.a % 100;
        out << " beats a minute is held as " << p.b << ", the nearest the module holds";
        break;
    case code::loop_zero:
        sample_list(p.a, s, false, out);
        out << (one_sample(p.a) ? " states" : " state");
        out << " \"no loop\" as a repeat length of 0; kst2mod's MOD states it as one";
        out << " word, which some MOD players play otherwise";
        break;
    case code::volumes_held:
        out << p.a
            << (p.a == 1 ? " set-volume effect above 64 plays"
                         : " set-volume effects above 64 play");
        out << " at 64";
        first_at(p, out);
        break;
    }
}

} // namespace kst
