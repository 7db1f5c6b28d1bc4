// Writes the seed corpus for fuzz_pcmprep into DIR: the bundled tone and
// files around the block and header edges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

void put(const std::filesystem::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) {
        std::fprintf(stderr, "seeds_pcmprep: cannot write %s\n", p.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_pcmprep DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(EXAMPLES_DIR "/tone.wav", dir / "tone.wav",
                               std::filesystem::copy_options::overwrite_existing);
    // The header alone, one whole block, a block and an odd byte.
    for (std::size_t n : {44u, 45u, 44u + 1024u, 44u + 1025u, 44u + 3000u}) {
        std::vector<std::uint8_t> f(n);
        for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<std::uint8_t>(i * 29 + 7);
        put(dir / ("edge" + std::to_string(n) + ".wav"), f);
    }
    return 0;
}
