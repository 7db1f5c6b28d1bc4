// Writes the seed corpus for fuzz_pcmprep into DIR: the bundled tone and
// files around the block and header edges.
#include "seeds.h"

#include <string>

int main(int argc, char** argv) {
    const std::filesystem::path dir = seeds::start(argc, argv, "tone.wav");
    // The header alone, one whole block, a block and an odd byte.
    for (std::size_t n : {44u, 45u, 44u + 1024u, 44u + 1025u, 44u + 3000u}) {
        std::vector<std::uint8_t> f(n);
        for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<std::uint8_t>(i * 29 + 7);
        seeds::put(dir / ("edge" + std::to_string(n) + ".wav"), f);
    }
    return 0;
}
