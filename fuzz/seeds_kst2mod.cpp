// Writes the seed corpus for fuzz_kst2mod into DIR: modules the converter
// made of the bundled example and of small built songs, and one with what
// only another writer would put in a module (notes a MOD lacks, two
// effects in a cell, more than 128 played entries, a long title, an odd
// loop, a volume byte out of range), and one whose title and sample names
// end in commas.
#include "convert.h"
#include "modbuilder.h"
#include "seeds.h"

#include <fstream>
#include <iterator>

using testing_support::mod_builder;
using testing_support::st_builder;

namespace {

std::vector<std::uint8_t> module_of(const std::vector<std::uint8_t>& mod) {
    return testing_support::convert(mod).module;
}

void put32(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = seeds::folder(argc, argv);

    std::ifstream tune(std::filesystem::path(EXAMPLES_DIR) / "tune.mod", std::ios::binary);
    const std::vector<std::uint8_t> example((std::istreambuf_iterator<char>(tune)), {});
    seeds::put(dir / "tune.KST", module_of(example));
    // The sample bytes by a copy between files that moves part of them, or
    // all; and a read of the walk cut short (faults.h).
    seeds::put(dir / "tune-copy.KST", module_of(example), {0x10, 0, 0, 3});
    seeds::put(dir / "tune-copyall.KST", module_of(example), {0x10, 0, 0, 7});
    seeds::put(dir / "tune-cut.KST", module_of(example), {0x08, 40, 0, 64});

    // Every effect on and off the opening row; pattern 2 stored but named
    // only behind the song's end.
    mod_builder effects;
    effects.orders({1, 0}).order(5, 2).sample(1, "lead", 600, 64, 10, 100).sample(2, "bass", 300);
    for (int fx = 0; fx < 16; ++fx) {
        effects.cell(1, 0, fx % 4, {0x13, 0x58, static_cast<std::uint8_t>(0x20 | fx), 0x41});
        effects.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(0x10 | fx), 0x41});
    }
    seeds::put(dir / "effects.KST", module_of(effects.bytes()));

    // A looped Soundtracker sample from an odd loop start: an odd length.
    seeds::put(dir / "odd.KST", module_of(st_builder()
                                              .sample(1, "odd", 2000, 64, 301, 200)
                                              .orders({0})
                                              .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0})
                                              .bytes()));

    // Rows 0 to 3 of channel 0 in pattern 0 differ, so each is a plain
    // event from the track area's first byte on.
    mod_builder other;
    other.orders({1, 0}).sample(1, "one", 1000, 64, 0, 250);
    int r = 0;
    for (const std::uint16_t period : {428, 404, 381, 360}) other.cell(0, r++, 0, period, 1, 0, 0);
    auto m = module_of(other.bytes());
    constexpr std::size_t first = 2291, event = 5;
    m[first] = 5;                    // below the module's notes
    m[first + event] = 60;           // above them
    m[first + 2 * event + 2] = 0x35; // two effects
    m[first + 3 * event + 2] = 0xA3; // a slide with a parameter of its own
    m[first + 3 * event + 3] = 0x07;
    for (std::size_t i = 0; i < 32; ++i) m[15 + i] = static_cast<std::uint8_t>('a' + i % 26);
    constexpr std::size_t rec1 = 49, orders = 2033;
    put32(m, rec1 + 44, 101); // loop start, odd
    m[rec1 + 60] = 250;       // volume byte
    for (std::size_t i = 0; i < 200; ++i) m[orders + i] = static_cast<std::uint8_t>(i % 2);
    seeds::put(dir / "other.KST", m);

    // A title and sample names that end in commas beside order lists that
    // wrap: only a list's lines go on after a comma.
    mod_builder commas;
    commas.title(" ,").sample(1, "bass,", 300).sample(2, ",", 200).orders({0});
    for (int i = 1; i < 120; ++i) commas.order(i, 0);
    commas.songlen(120);
    seeds::put(dir / "commas.KST", module_of(commas.bytes()));
    return 0;
}
