// Writes the seed corpus for fuzz_kstconv into DIR: the bundled example
// song and small songs from the tests' MOD builder, each reaching a
// different part of the converter (refusals excepted: the fuzzer finds
// those by itself in a few mutations).
#include "modbuilder.h"
#include "seeds.h"

#include <string>

using testing_support::mod_builder;
using testing_support::st_builder;

int main(int argc, char** argv) {
    const std::filesystem::path dir = seeds::start(argc, argv, "tune.mod");

    seeds::put(dir / "blank.mod", mod_builder().bytes());
    // Patterns read where views are refused, sample bytes by a copy that
    // moves part of them, a read cut short (faults.h).
    const auto two = mod_builder().orders({0, 1}).sample(1, "a", 3000).sample(2, "b", 900).bytes();
    seeds::put(dir / "noviews.mod", two, {0x01, 0, 0, 0});
    seeds::put(dir / "copy.mod", two, {0x10, 0, 0, 3});
    seeds::put(dir / "cutread.mod", two, {0x08, 6, 0, 64});
    // Every effect and its rewriting, on and off the opening row, with
    // repeat runs and 0xFC standing in parameters.
    mod_builder effects;
    effects.orders({1, 0}).sample(1, "lead", 600, 64, 10, 100).sample(2, "bass", 300, 80, 0, 0);
    for (int fx = 0; fx < 16; ++fx) {
        effects.cell(1, 0, fx % 4, {0x13, 0x58, static_cast<std::uint8_t>(0x20 | fx), 0xFC});
        effects.cell(0, fx * 2, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
        effects.cell(0, fx * 2 + 1, fx % 4, {0x01, 0xAC, static_cast<std::uint8_t>(fx), 0x41});
    }
    seeds::put(dir / "effects.mod", effects.bytes());
    // Sample data cut short, an unknown tag, song length 0.
    auto cut = mod_builder().tag("WXYZ").songlen(0).sample(1, "a", 4000).sample(3, "b", 50).bytes();
    cut.resize(cut.size() - 1500);
    seeds::put(dir / "cut.mod", cut);
    // The most patterns a module holds, one order past the song's end.
    seeds::put(
        dir / "patterns.mod",
        mod_builder().orders({0, 1, 2}).order(100, 63).cell(63, 63, 3, {0, 0x71, 0, 0}).bytes());
    // A 15-sample Soundtracker song with loops counted in bytes.
    seeds::put(dir / "st15.mod", st_builder()
                                     .title("st seed")
                                     .sample(1, "piano", 2000, 64, 300, 200)
                                     .sample(2, "bass", 1000, 40)
                                     .orders({0, 1})
                                     .cell(1, 0, 0, {0x13, 0x58, 0x0C, 0x30})
                                     .bytes());
    // A loop from 2 bytes before its sample's end: cut there to a word, it
    // loops over that word alone.
    seeds::put(dir / "st15-endloop.mod", st_builder()
                                             .sample(1, "lead", 2000, 64, 1998, 2)
                                             .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0})
                                             .bytes());
    // --retune (the plan's last byte's top bit): finetunes up and down,
    // looped and not, and a loop too short to hold within 3 cents.
    mod_builder tuned;
    tuned.sample(1, "up", 3000, 64, 100, 400)
        .sample(2, "down", 1000)
        .sample(3, "short", 400, 64, 10, 2)
        .sample(4, "plain", 500);
    tuned.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 0x03)
        .poke(mod::sample_header_offset(2) + mod::hdr::finetune, 0x0B)
        .poke(mod::sample_header_offset(3) + mod::hdr::finetune, 0x07)
        .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0});
    seeds::put(dir / "retune.mod", tuned.bytes(), {0, 0, 0, 0x80});
    // A loop to its sample's end whose words, rounded, end 2 bytes past the
    // rounded length: the loop keeps its length, the sample grows to it.
    auto end_loop = mod_builder().sample(1, "to the end", 2000, 64, 600, 400);
    end_loop.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 0x03)
        .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0});
    seeds::put(dir / "retune-end.mod", end_loop.bytes(), {0, 0, 0, 0x80});
    // A short loop that whole words hold 4 cents off finetune +3's ratio:
    // it keeps its bytes, where a looser bound would retune it off pitch.
    auto short_loop = mod_builder().sample(1, "short loop", 1000, 64, 443, 57);
    short_loop.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 0x03)
        .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0});
    seeds::put(dir / "retune-short.mod", short_loop.bytes(), {0, 0, 0, 0x80});
    // Twelve samples that fill the card's banks three by three: retuned, the
    // flat first one grows and would cost the last its place, so it keeps
    // its bytes.
    mod_builder tight;
    for (int n = 1; n <= 12; ++n) tight.sample(n, "t" + std::to_string(n), 87300);
    tight.poke(mod::sample_header_offset(1) + mod::hdr::finetune, 0x08)
        .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0});
    seeds::put(dir / "retune-full.mod", tight.bytes(), {0, 0, 0, 0x80});
    // Samples that fill the banks, their bytes cut short: a bank closes
    // with room a later sample would have fitted, others get no place.
    mod_builder full;
    for (int n = 1; n <= 31; ++n)
        full.sample(n, "s" + std::to_string(n), n % 3 == 0 ? 131070 : n % 3 == 1 ? 90000 : 2000);
    auto fill = full.bytes();
    fill.resize(mod::header_size + mod::pattern_bytes + 5000);
    seeds::put(dir / "full.mod", fill);
    return 0;
}
