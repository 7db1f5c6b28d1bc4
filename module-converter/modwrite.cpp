#include "modwrite.h"

#include "retune.h"
#include "tracks.h"

#include <algorithm>

namespace kst {

namespace {

constexpr u32 copy_block = 4096;

// Moves n bytes of the MOD from `from` to the output; the kernel copies
// what it can where both ends are files, and what the MOD lacks is zeros.
// False, with the MOD offset in short, where the MOD now holds less than it
// did when it was opened (another program cut it meanwhile): zeros there
// would pass for the song's sound.
bool copy_span(plat::source& mod, std::uint64_t from, std::uint64_t n, outpos& out,
               std::uint64_t& short_at) {
    const std::uint64_t size = mod.size();
    const std::uint64_t have = size > from ? std::min(n, size - from) : 0;
    const std::uint64_t fast = have != 0 ? out.f.copy_from(mod, from, out.pos, have) : 0;
    from += fast;
    out.pos += fast;
    n -= fast;
    std::array<u8, copy_block> buf;
    while (n != 0) {
        const u32 k = static_cast<u32>(std::min<std::uint64_t>(n, copy_block));
        const u32 want =
            size > from ? static_cast<u32>(std::min<std::uint64_t>(k, size - from)) : 0;
        plat::bytes chunk(buf.data(), k);
        const std::size_t got = want != 0 ? mod.read_at(from, chunk.first(want)) : 0;
        if (got < want) {
            short_at = from + got;
            return false;
        }
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(got), buf.begin() + k, 0);
        from += k;
        out.put(chunk);
        n -= k;
    }
    return true;
}

} // namespace

void write_fixed(const song& s, outpos& out) {
    out.f.write_at(0, plat::cbytes(reinterpret_cast<const u8*>(magic), magic_size));
    out.f.write_at(title_offset, s.title);
    const u8 zero = 0;
    out.f.write_at(zero_offset, plat::cbytes(&zero, 1));
    out.pos = count_offset;
    out.put8(samples);
    for (int n = 1; n <= samples; ++n) {
        std::array<u8, record_size> b;
        store_record(b.data(), s.sampinfo[static_cast<std::size_t>(n)]);
        out.put(b);
    }
    out.put(s.orders);
    out.put8(channels - 1);
    out.put8(s.maxpat);
}

bool copy_samples(const song& s, plat::source& mod, outpos& out, std::uint64_t& short_at) {
    // Neighbours in the MOD that are neighbours in the module too move as
    // one span: usually the whole sample data is one.
    std::uint64_t from = 0, n = 0;
    for (int i = 1; i <= samples; ++i) {
        const sample& si = s.sampinfo[static_cast<std::size_t>(i)];
        if (!si.placed || si.length == 0) continue;
        // A retuned sample's bytes are computed: it ends the span.
        const bool retuned = si.from_length != 0;
        const std::uint64_t at = static_cast<std::uint64_t>(si.mod_offset) + si.skip;
        if (n != 0 && (retuned || at != from + n)) {
            if (!copy_span(mod, from, n, out, short_at)) return false;
            n = 0;
        }
        if (retuned) {
            if (!write_retuned(si, mod, out, short_at)) return false;
            continue;
        }
        if (n == 0) from = at;
        n += si.length;
    }
    return n == 0 || copy_span(mod, from, n, out, short_at);
}

bool write_module(song& s, plat::source& mod, plat::sink& sink) {
    outpos out{sink, 0};
    write_fixed(s, out);
    if (!write_tracks(mod, out, s.patterns, s.first_order, s.maxpat, s.edition, s.tempo,
                      s.tempo_channel, &s.e5))
        return s.rep.refuse({code::read_failed, s.patterns});
    std::uint64_t short_at = 0;
    if (!copy_samples(s, mod, out, short_at))
        return s.rep.refuse({code::read_failed, static_cast<u32>(short_at)});
    sink.flush();
    return true;
}

} // namespace kst
