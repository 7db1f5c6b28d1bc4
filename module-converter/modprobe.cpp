// The probes of the 31-sample MOD and of the formats refused by name: the
// cheap decision on the head alone, before anything of the song is read.
#include "modread.h"

#include "fileprobe.h"

#include <algorithm>

namespace kst {

namespace {

// The tag where the head holds one, else zeros.
problem tag_of(const head& h) {
    problem tag{};
    if (h.n >= mod::header_size) std::copy_n(h.b.begin() + mod::tag_offset, 4, tag.tag.begin());
    return tag;
}

} // namespace

int tag_channels(const u8 tag[4]) {
    return mod::tag_channels(tag);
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

// A file the table names: refused by that name.
static verdict refuse_as(const kind::found& f, report& rep) {
    if (f.packer >= 0)
        rep.refuse({code::packed, static_cast<u32>(f.packer)});
    else
        rep.refuse({code::other_format, static_cast<u32>(f.row)});
    return verdict::refused;
}

verdict probe_foreign(const head& h, report& rep) {
    const kind::found f = kind::identify(h.b.data(), h.n, kind::pass::strong);
    return f ? refuse_as(f, rep) : verdict::other;
}

// A 669 song, whose two-letter signature counts only with a plausible
// header behind it.
verdict probe_669(const head& h, report& rep) {
    const kind::found f = kind::identify(h.b.data(), h.n, kind::pass::weak);
    return f && kind::rows[f.row].how == kind::test::f669 ? refuse_as(f, rep) : verdict::other;
}

// Whether a file without a tag we know reads as a MOD to a player: every
// sample header plausible, every order entry a pattern, and a sample or a
// note to play. A file of zeros, or an MP3 whose tag was cut off, does not.
static bool reads_as_mod(const head& h) {
    const u8* b = h.b.data();
    const std::uint64_t room = h.file_size - mod::header_size;
    bool any = false;
    for (int n = 1; n <= mod::samples; ++n) {
        const u8* sh = b + mod::sample_header_offset(n);
        const u32 bytes = 2u * plat::load_be16(sh + mod::hdr::length);
        if (sh[mod::hdr::volume] > max_volume || sh[mod::hdr::finetune] > 15 || bytes > room)
            return false;
        any |= bytes != 0;
    }
    for (u32 i = 0; i < mod::order_count; ++i)
        if (b[mod::orders_offset + i] >= 128) return false;
    for (u32 i = mod::header_size; i + mod::cell_size <= h.n && !any; i += mod::cell_size) {
        const mod::cell c = mod::load_cell(b + i);
        any = c.period != 0 || c.sample != 0;
    }
    return any;
}

// What no other format claims is a MOD whose tag we do not know, where it
// reads as one; else it is named where the weak rows know it.
verdict probe_untagged(const head& h, report& rep) {
    const kind::found f = kind::identify(h.b.data(), h.n, kind::pass::weak);
    if (h.file_size < mod::header_size) {
        if (f) return refuse_as(f, rep);
        rep.refuse({code::too_short, static_cast<u32>(h.file_size)});
        return verdict::refused;
    }
    if (!reads_as_mod(h)) {
        if (f) return refuse_as(f, rep);
        rep.refuse({code::not_mod});
        return verdict::refused;
    }
    problem tag = tag_of(h);
    tag.what = code::unknown_tag;
    rep.warn(tag);
    return verdict::mine;
}

} // namespace kst
