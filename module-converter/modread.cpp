#include "modread.h"

#include "place.h"
#include "retune.h"

#include <algorithm>

namespace kst {

// Tags first: a MOD's title or first sample name may read like another
// format's signature (the fuzzer made an "Extended Module: " tagged M.K.).
// Two-letter 669 signatures are too easily a song title: they count only
// after the Soundtracker probe.
constexpr std::array<input_format, 5> input_formats{{
    {"mod", probe_tagged, decode_mod31},
    {"foreign", probe_foreign, nullptr},
    {"st15", probe_st15, decode_st15},
    {"669", probe_669, nullptr},
    {"untagged", probe_untagged, decode_mod31},
}};

bool read_head(plat::source& mod, head& h, report& rep) {
    h.file_size = mod.size();
    h.n = static_cast<u32>(std::min<std::uint64_t>(h.file_size, probe_size));
    mod.expect(0, h.n);
    if (!mod.read_all(0, plat::bytes(h.b.data(), h.n))) return rep.refuse({code::read_failed, 0});
    return true;
}

const input_format* probe(const head& h, report& rep) {
    for (const input_format& f : input_formats) {
        const verdict v = f.probe(h, rep);
        if (v == verdict::mine) return &f;
        if (v == verdict::refused) return nullptr;
    }
    return nullptr; // the last format takes what is not refused
}

bool read_mod(plat::source& mod, song& s) {
    head h;
    const input_format* f = nullptr;
    if (!read_head(mod, h, s.rep) || (f = probe(h, s.rep)) == nullptr || !f->decode(mod, h, s))
        return false;
    if (s.retune && !retune_samples(mod, s)) return false;
    place_samples(s);
    return true;
}

} // namespace kst
