// Writes the benchmark's inputs into a folder:
//   big.mod    the largest MOD a 4-channel song can be: 64 patterns of
//              varied cells, 31 samples of 131070 bytes each (4 MiB), of
//              which only 7 get a place in the card's 1 MiB
//   full.mod   the largest song a module really carries: 64 patterns and
//              16 samples of 65526 bytes, which all get a place and fill
//              the card's 1 MiB (four to a bank, below each bank's last
//              byte and the first 32 bytes of bank 0)
//   small.mod  4 patterns, 4 samples of 2048 bytes
//   big.wav    a 16-bit stereo PCM WAVE with BIG-WAVE-MIB MiB of data (128)
//   small.wav  the same with 1 MiB
//
//   makeinputs DIR [BIG-WAVE-MIB]
#include "songgen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool put(FILE* f, const void* d, std::size_t n) {
    return std::fwrite(d, 1, n, f) == n;
}

bool write_mod(const std::string& path, const std::vector<bench::u8>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = put(f, bytes.data(), bytes.size());
    return std::fclose(f) == 0 && ok;
}

// Written a block at a time: the big WAVE never stands in memory.
bool write_wav(const std::string& path, std::uint32_t data_bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto h = bench::wave_header(data_bytes);
    bool ok = put(f, h.data(), h.size());
    bench::noise rnd(0x13579BD);
    std::array<bench::u8, 65536> block;
    for (std::uint32_t left = data_bytes; ok && left != 0;) {
        std::size_t n = std::min<std::size_t>(left, block.size());
        bench::fill_samples(rnd, block.data(), n);
        ok = put(f, block.data(), n);
        left -= static_cast<std::uint32_t>(n);
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: makeinputs DIR [BIG-WAVE-MIB]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long mib = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 128;
    if (mib < 1 || mib > 4000) {
        std::fprintf(stderr, "makeinputs: BIG-WAVE-MIB must be 1 to 4000\n");
        return 2;
    }
    const bool ok = write_mod(dir + "/big.mod", bench::make_mod(64, 31, 131070)) &&
                    write_mod(dir + "/full.mod", bench::make_mod(64, 16, 65526)) &&
                    write_mod(dir + "/small.mod", bench::make_mod(4, 4, 2048)) &&
                    write_wav(dir + "/big.wav", static_cast<std::uint32_t>(mib) << 20) &&
                    write_wav(dir + "/small.wav", 1u << 20);
    if (!ok) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
