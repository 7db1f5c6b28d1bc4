// Writes the seed corpus for fuzz_pcmprep into DIR: the bundled tone,
// files around the block and header edges, and one of each form the
// decoder takes or refuses.
#include "seeds.h"

#include <string>

namespace {

// A WAVE of a 16-byte fmt chunk (tag, channels, bits), a LIST chunk in
// front of the data and a cue chunk behind it.
std::vector<std::uint8_t> form(int tag, int channels, int bits, std::size_t n) {
    std::vector<std::uint8_t> f;
    auto tag4 = [&f](const char* s) { f.insert(f.end(), s, s + 4); };
    auto le = [&f](std::uint32_t v, int k) {
        for (int i = 0; i < k; ++i) f.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto align = static_cast<std::uint32_t>(channels * ((bits + 7) / 8));
    tag4("RIFF");
    le(0, 4);
    tag4("WAVE");
    tag4("fmt ");
    le(16, 4);
    le(static_cast<std::uint32_t>(tag), 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(8000, 4);
    le(8000 * align, 4);
    le(align, 2);
    le(static_cast<std::uint32_t>(bits), 2);
    tag4("LIST");
    le(4, 4);
    tag4("INFO");
    tag4("data");
    le(static_cast<std::uint32_t>(n), 4);
    for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    if (n % 2) f.push_back(0);
    tag4("cue ");
    le(4, 4);
    le(0, 4);
    const auto riff = static_cast<std::uint32_t>(f.size() - 8);
    for (int i = 0; i < 4; ++i)
        f[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = seeds::start(argc, argv, "tone.wav");
    // The header alone, one whole block, a block and an odd byte.
    for (std::size_t n : {44u, 45u, 44u + 1024u, 44u + 1025u, 44u + 3000u}) {
        std::vector<std::uint8_t> f(n);
        for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<std::uint8_t>(i * 29 + 7);
        seeds::put(dir / ("edge" + std::to_string(n) + ".wav"), f);
    }
    const struct {
        const char* name;
        int tag, channels, bits;
    } forms[] = {
        {"pcm8-stereo", 1, 2, 8},   {"pcm16-mono", 1, 1, 16},   {"pcm24-mono", 1, 1, 24},
        {"pcm32-6ch", 1, 6, 32},    {"float32", 3, 1, 32},      {"float64-stereo", 3, 2, 64},
        {"mulaw", 7, 1, 8},         {"alaw", 6, 2, 8},          {"ima-adpcm", 0x11, 1, 4},
        {"pcm16-stereo", 1, 2, 16}, {"pcm24-stereo", 1, 2, 24}, {"float32-3ch", 3, 3, 32},
    };
    for (const auto& f : forms)
        seeds::put(dir / (std::string(f.name) + ".wav"), form(f.tag, f.channels, f.bits, 1501));
    // Stretched past a step (faults.h), with the data's size given or 0, and
    // with views or room refused: the loops across steps and the block
    // fallbacks.
    seeds::put(dir / "stretched-pcm16-stereo.wav", form(1, 2, 16, 3000), {0x20, 0, 0xC0, 0});
    seeds::put(dir / "stretched-float32-3ch.wav", form(3, 3, 32, 3000), {0x20, 0, 0xC0, 0x40});
    seeds::put(dir / "stretched-plain.wav", form(1, 1, 16, 3000), {0x20, 0, 0xC0, 0x80});
    seeds::put(dir / "noviews-pcm24-stereo.wav", form(1, 2, 24, 3000), {0x01, 0, 0, 0});
    seeds::put(dir / "noroom-pcm8-mono.wav", form(1, 1, 8, 3000), {0x04, 0, 0, 0});
    seeds::put(dir / "neither-plain.wav", form(1, 1, 16, 3000), {0x05, 0, 0, 0x80});
    // Without views, the first read of the samples cut short: after the
    // chunks' five, or the RIFF header's one.
    seeds::put(dir / "cut-pcm24-stereo.wav", form(1, 2, 24, 3000), {0x09, 5, 0, 64});
    seeds::put(dir / "cut-plain.wav", form(1, 1, 16, 3000), {0x09, 1, 0, 0xC0});
    return 0;
}
