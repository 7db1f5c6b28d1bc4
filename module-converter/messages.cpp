#include "messages.h"

namespace kst {

void line::put(char c) {
    if (n_ < capacity) buf_[n_++] = c;
    buf_[n_] = 0;
}

line& line::add(const char* s) {
    while (*s) put(*s++);
    return *this;
}

line& line::add(u32 v) {
    char d[10];
    int k = 0;
    do {
        d[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (k > 0) put(d[--k]);
    return *this;
}

line& line::add_signed(int v) {
    put(v < 0 ? '-' : '+');
    return add(static_cast<u32>(v < 0 ? -v : v));
}

line& line::add_text(const text& t) {
    std::size_t end = t.size();
    while (end > 0 && t[end - 1] == ' ') --end;
    for (std::size_t i = 0; i < end; ++i) put(static_cast<char>(t[i]));
    return *this;
}

line& line::add_tag(const std::array<u8, 4>& tag) {
    static const char hex[] = "0123456789ABCDEF";
    for (u8 c : tag) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            put(static_cast<char>(c));
        } else {
            put('\\');
            put('x');
            put(hex[c >> 4]);
            put(hex[c & 15]);
        }
    }
    return *this;
}

namespace {

const char* format_name(u32 f) {
    switch (static_cast<format>(f)) {
    case format::xm:
        return "an XM (multi-channel) module";
    case format::s3m:
        return "an S3M module";
    case format::it:
        return "an IT module";
    case format::mtm:
        return "an MTM module";
    case format::riff:
        return "a RIFF file (such as a WAVE)";
    case format::midi:
        return "a MIDI file";
    case format::okt:
        return "an Oktalyzer (8-channel) module";
    case format::med:
        return "a MED module";
    case format::f669:
        return "a 669 module";
    case format::stm:
        return "an STM module";
    case format::dbm:
        return "a DigiBooster module";
    case format::iff:
        return "an IFF file (FORM)";
    }
    return "another format";
}

void sample_name(const song& s, u32 n, line& out) {
    out.add("sample ").add(n).add(" \"").add_text(s.sampinfo[n].name).add("\"");
}

// Where the first of the cells a warning counts stands.
void first_at(const problem& p, line& out) {
    out.add("; the first in pattern ").add(p.b).add(", row ").add(p.c).add(", channel ").add(p.d);
}

} // namespace

void describe(const problem& p, const song& s, line& out) {
    switch (p.what) {
    case code::too_short:
        out.add("too short for a MOD (").add(p.a).add(" bytes; the header alone takes 1084)");
        break;
    case code::multichannel:
        out.add("not a 4-channel MOD (tag \"").add_tag(p.tag).add("\" means ").add(p.a);
        out.add(" channels)");
        break;
    case code::other_format:
        out.add(format_name(p.a)).add(", not a 4-channel MOD");
        break;
    case code::pattern_above_63:
        out.add("the order list names pattern ").add(p.a);
        out.add("; a module holds patterns 0 to 63 only");
        break;
    case code::ends_in_patterns:
        out.add("the file ends inside its pattern data (").add(p.a).add(" bytes; ").add(p.b);
        out.add(" patterns need ").add(p.c).add(")");
        break;
    case code::read_failed:
        out.add("the file could not be read at offset ").add(p.a);
        out.add("; it may have changed while it was read");
        break;
    case code::unknown_tag:
        out.add("unknown format tag \"").add_tag(p.tag);
        out.add("\"; converting it as a 4-channel, 31-sample MOD");
        break;
    case code::volume_held:
        sample_name(s, p.a, out);
        out.add(" has the volume ").add(p.b).add(", above the highest, 64; it plays at 64");
        break;
    case code::finetune: {
        int count = 0;
        for (u32 n = 1; n <= static_cast<u32>(samples); ++n) count += (p.a >> n & 1) != 0;
        int listed = 0;
        for (u32 n = 1; n <= static_cast<u32>(samples); ++n) {
            if ((p.a >> n & 1) == 0) continue;
            out.add(listed++ != 0 ? ", " : count == 1 ? "sample " : "samples ").add(n).add(" (");
            out.add_signed(s.sampinfo[n].finetune).add(")");
        }
        out.add(count == 1 ? " is finetuned, which a module cannot hold; it plays"
                           : " are finetuned, which a module cannot hold; they play");
        out.add(" off pitch by that many eighths of a semitone");
        break;
    }
    case code::notes_dropped:
        out.add(p.a).add(p.a == 1 ? " note lies" : " notes lie");
        out.add(" outside the notes a module holds (B-0 to B-3) and");
        out.add(p.a == 1 ? " is" : " are").add(" left out");
        first_at(p, out);
        out.add(" (period ").add(p.e).add(")");
        break;
    case code::jumps_dropped:
        out.add(p.a).add(p.a == 1 ? " position jump (effect B) is"
                                  : " position jumps (effect B) are");
        out.add(" left out, since the tracker plays the order list through");
        first_at(p, out);
        break;
    case code::portas_dropped:
        out.add(p.a).add(p.a == 1 ? " tone portamento with parameter 0 (effect 3) is"
                                  : " tone portamentos with parameter 0 (effect 3) are");
        out.add(" left out");
        first_at(p, out);
        break;
    case code::unplaced:
        sample_name(s, p.a, out);
        out.add(" (").add(s.sampinfo[p.a].length);
        out.add(" bytes) does not fit in the card's 1 MiB sample memory; it gets no place and "
                "will not play");
        break;
    case code::unplaced_closed:
        sample_name(s, p.a, out);
        out.add(" (").add(s.sampinfo[p.a].length).add(" bytes) gets no place and will not play: ");
        out.add("bank ").add(p.b).add(" had room for it, but was closed with ").add(p.c);
        out.add(" bytes free when an earlier sample did not fit there");
        break;
    case code::sample_data_short:
        out.add("the sample data is ").add(p.a).add(" bytes short of the ").add(p.b);
        out.add(" the placed samples take; the missing bytes are written as zeros");
        break;
    }
}

} // namespace kst
