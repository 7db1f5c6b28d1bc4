// The modules KSTDUMP.EXE's DOSBox tests show, made by the host's kstconv
// of MODs built in memory, some of them changed after.
#pragma once

#include "kstfmt.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace dumpmodules {

using bytes = std::vector<std::uint8_t>;
using testing_support::mod_builder;

inline const std::string host_kstconv = testing_support::program("KST_KSTCONV", KSTCONV_PATH);

// The module the host's kstconv makes of a MOD.
inline bytes module_of(const bytes& mod) {
    testing_support::temp_dir d;
    testing_support::write_file(d / "IN.MOD", mod);
    const testing_support::run_result r = testing_support::run(host_kstconv, {"IN.MOD"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return testing_support::read_file(d / "IN.KST");
}

// Effects, loops, notes and samples in every column, three patterns, one
// of them not played.
inline bytes song() {
    mod_builder b;
    b.title("dos song").orders({2, 0, 2});
    b.sample(1, "lead", 6000, 64, 100, 500).sample(2, "bass", 3000, 40).sample(31, "last", 2);
    for (int fx = 0; fx < 16; ++fx) {
        b.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
        b.cell(2, fx * 3, fx % 4, {0x13, 0x59, static_cast<std::uint8_t>(0x10 | fx), 0xF0});
    }
    return module_of(b.bytes());
}

// Samples the card had no room for; a title and names with bytes outside
// printable ASCII, and the longest name, which widens the table.
inline bytes crowded() {
    mod_builder b;
    b.title("caf\xE9\x01 \x7F");
    for (int n = 1; n <= 8; ++n) b.sample(n, "big" + std::to_string(n), 131070);
    b.sample(9, "mid\x90\x1B[2J", 100000)
        .sample(10, "tiny", 2, 0)
        .sample(11, std::string(22, 'w'), 4);
    // kstconv makes control bytes spaces; a module written elsewhere may
    // hold them, so they go back in.
    bytes m = module_of(b.bytes());
    m[kst::title_offset + 4] = 0x01;
    m[kst::title_offset + 6] = 0x7F;
    m[kst::record_offset(9) + kst::rec::name + 4] = 0x1B;
    return m;
}

// Pattern 0 at each of the 128 entries a MOD has: the longest lines, the
// orders and the pattern's heading.
inline bytes every_order() {
    mod_builder b;
    b.sample(1, "a", 200);
    for (int i = 0; i < 128; ++i) b.order(i, 0);
    b.songlen(128);
    b.cell(0, 63, 3, 428, 1, 0x0F, 0xFF);
    return module_of(b.bytes());
}

// 64 patterns, each cell unlike the one above: the largest grid.
inline bytes dense() {
    mod_builder b;
    b.sample(1, "a", 2000);
    for (int p = 0; p < 64; ++p) {
        b.order(p, static_cast<std::uint8_t>(63 - p));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c)
                b.cell(p, r, c, 428, 1, static_cast<std::uint8_t>(c * 4),
                       static_cast<std::uint8_t>(r));
    }
    b.songlen(64);
    return module_of(b.bytes());
}

// dense() with every event as wide as it prints: a note no MOD has, the
// highest sample, every effect byte and parameter 255. The longest lines
// of the grid and of the JSON document.
inline bytes widest() {
    bytes k = dense();
    constexpr std::size_t tracks = 2291, events = 256 * 64;
    for (std::size_t at = tracks; at < tracks + events * 5; at += 5) {
        EXPECT_NE(k[at], 0xFC) << "a repeat item at " << at;
        const std::uint8_t e[] = {0xFB, 31, 255, 255, 255};
        std::copy(std::begin(e), std::end(e), k.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return k;
}

inline bytes cut(bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

inline bytes poked(bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

} // namespace dumpmodules
