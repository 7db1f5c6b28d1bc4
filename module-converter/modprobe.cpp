// The probes of the 31-sample MOD and of the formats refused by name: the
// cheap decision on the head alone, before anything of the song is read.
#include "modread.h"

#include "packedfmt.h"

#include <algorithm>
#include <cstring>

namespace kst {

namespace {

struct tag_info {
    char tag[5];
    int channels;
};

// Tags that name their count in digits ("6CHN", "16CH", "10CN") are decoded
// in tag_channels; these are the rest. "NSMS", "LARD" and "PATT" stand in
// 4-channel songs of a few other trackers.
constexpr tag_info mod_tags[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FEST", 4}, {"N.T.", 4}, {"FLT4", 4}, {"EXO4", 4},
    {"TDZ4", 4}, {"NSMS", 4}, {"LARD", 4}, {"PATT", 4}, {"FLT8", 8}, {"CD61", 6}, {"CD81", 8},
    {"FA06", 6}, {"FA08", 8}, {"OKTA", 8}, {"OCTA", 8}, {"TDZ1", 1}, {"TDZ2", 2}, {"TDZ3", 3},
};

struct signature {
    u32 offset;
    char text[18];
    format fmt;
};

// Other formats that collections name .mod. Two-letter signatures ("if",
// "JN") are too easily a song title: probe_669 asks for them, after the
// Soundtracker probe, and with a plausible header behind them.
constexpr signature signatures[] = {
    {0, "Extended Module: ", format::xm},
    {44, "SCRM", format::s3m},
    {0, "IMPM", format::it},
    {0, "MTM", format::mtm},
    {0, "RIFF", format::riff},
    {0, "MThd", format::midi},
    {0, "OKTASONG", format::okt},
    {0, "MMD0", format::med},
    {0, "MMD1", format::med},
    {0, "MMD2", format::med},
    {0, "MMD3", format::med},
    {20, "!Scream!", format::stm},
    {0, "DBM0", format::dbm},
    {0, "FORM", format::iff},
};

bool digit(u8 c) {
    return c >= '0' && c <= '9';
}

bool has(const head& h, u32 offset, const char* text) {
    const std::size_t n = std::strlen(text);
    return h.n >= offset + n && std::memcmp(h.b.data() + offset, text, n) == 0;
}

// The tag where the head holds one, else zeros.
problem tag_of(const head& h) {
    problem tag{};
    if (h.n >= mod::header_size) std::copy_n(h.b.begin() + mod::tag_offset, 4, tag.tag.begin());
    return tag;
}

} // namespace

int tag_channels(const u8 tag[4]) {
    for (const auto& t : mod_tags)
        if (std::memcmp(tag, t.tag, 4) == 0) return t.channels;
    if (tag[0] >= '1' && tag[0] <= '9' && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N'))
        return (tag[0] - '0') * 10 + (tag[1] - '0');
    return 0;
}

verdict probe_tagged(const head& h, report& rep) {
    if (h.n < mod::header_size) return verdict::other;
    problem tag = tag_of(h);
    const int n = tag_channels(tag.tag.data());
    if (n == channels) return verdict::mine;
    if (n == 0) return verdict::other;
    tag.what = code::multichannel;
    tag.a = static_cast<u32>(n);
    rep.refuse(tag);
    return verdict::refused;
}

verdict probe_foreign(const head& h, report& rep) {
    if (const int k = packed::find(h.b.data(), h.n); k >= 0) {
        rep.refuse({code::packed, static_cast<u32>(k)});
        return verdict::refused;
    }
    for (const auto& sig : signatures)
        if (has(h, sig.offset, sig.text)) {
            rep.refuse({code::other_format, static_cast<u32>(sig.fmt)});
            return verdict::refused;
        }
    return verdict::other;
}

// A 669 song's header: its signature, a message of 108 bytes, then its
// counts.
namespace f669 {
constexpr u32 samples_at = 110;  // at most 64
constexpr u32 patterns_at = 111; // at most 128
constexpr u32 loop_at = 112;     // the order it loops to, below 128
} // namespace f669

// A 669 song: its signature, then sample, pattern and loop counts in range.
verdict probe_669(const head& h, report& rep) {
    if ((has(h, 0, "if") || has(h, 0, "JN")) && h.n > f669::loop_at &&
        h.b[f669::samples_at] <= 64 && h.b[f669::patterns_at] <= 128 && h.b[f669::loop_at] < 128) {
        rep.refuse({code::other_format, static_cast<u32>(format::f669)});
        return verdict::refused;
    }
    return verdict::other;
}

// What no other format claims is a MOD whose tag we do not know, where it
// holds a MOD's header.
verdict probe_untagged(const head& h, report& rep) {
    if (h.file_size < mod::header_size) {
        rep.refuse({code::too_short, static_cast<u32>(h.file_size)});
        return verdict::refused;
    }
    problem tag = tag_of(h);
    tag.what = code::unknown_tag;
    rep.warn(tag);
    return verdict::mine;
}

} // namespace kst
