#include "modwrite.h"

#include "tracks.h"

#include <algorithm>

namespace kst {

namespace {
constexpr u32 copy_block = 4096;
} // namespace

void write_fixed(const song& s, outpos& out) {
    out.f.write_at(0, plat::cbytes(reinterpret_cast<const u8*>(magic), magic_size));
    out.f.write_at(magic_size, s.title);
    const u8 zero = 0;
    out.f.write_at(magic_size + text_size, plat::cbytes(&zero, 1));
    out.pos = magic_size + text_size + 1;
    out.put8(samples);
    text spaces;
    spaces.fill(' ');
    for (int n = 1; n <= samples; ++n) {
        const sample& si = s.sampinfo[n];
        out.put(si.name);
        out.put(plat::cbytes(spaces.data(), 12));
        out.put32(si.loop_start);
        out.put32(si.loop_end);
        out.put32(si.start);
        out.put32(si.end);
        out.put8(si.volume);
        out.put8(si.loop_flags);
        out.put16(0);
    }
    out.put(s.orders);
    out.put8(channels - 1);
    out.put8(s.maxpat);
}

void copy_samples(const song& s, plat::source& mod, outpos& out) {
    std::array<u8, copy_block> buf;
    inpos in{mod, s.sample_data};
    u32 left = s.total;
    // Where both ends are files the kernel copies what the MOD holds.
    const std::uint64_t have = mod.size() > in.pos ? mod.size() - in.pos : 0;
    const std::uint64_t fast =
        out.f.copy_from(mod, in.pos, out.pos, std::min<std::uint64_t>(left, have));
    in.skip(fast);
    out.pos += fast;
    left -= static_cast<u32>(fast);
    while (left != 0) {
        u32 n = std::min(left, copy_block);
        plat::bytes chunk(buf.data(), n);
        std::size_t got = in.f.read_at(in.pos, chunk);
        std::fill(buf.begin() + static_cast<std::ptrdiff_t>(got), buf.begin() + n, 0);
        in.skip(n);
        out.put(chunk);
        left -= n;
    }
}

void write_module(const song& s, plat::source& mod, plat::sink& sink) {
    outpos out{sink, 0};
    write_fixed(s, out);
    write_tracks(mod, out, s.first_order, s.maxpat);
    copy_samples(s, mod, out);
    sink.flush();
}

} // namespace kst
