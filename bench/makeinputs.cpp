// Writes the benchmark's inputs into a folder:
//   big.mod    the largest MOD a 4-channel song can be: 64 patterns of
//              varied cells, 31 samples of 131070 bytes each (4 MiB), of
//              which only 7 get a place in the card's 1 MiB
//   full.mod   the largest song a module really carries: 64 patterns and
//              16 samples of 65526 bytes, which all get a place and fill
//              the card's 1 MiB (four to a bank, below each bank's last
//              byte and the first 32 bytes of bank 0)
//   tuned.mod  full.mod with finetunes +1 to +7: what kstconv --retune
//              resamples, every sample staying placed as it shortens
//   small.mod  4 patterns, 4 samples of 2048 bytes
//   big.wav    a 16-bit stereo PCM WAVE with BIG-WAVE-MIB MiB of data (128)
//   small.wav  the same with 1 MiB
//   second.wav one second of 16-bit mono 44100 Hz PCM (88200 bytes of data)
//   typical1.mod to typical4.mod
//              songs of the sizes real 4-channel MODs have (about 19 KB to
//              190 KB), for a collection where no real songs were fetched
//
//   makeinputs DIR [BIG-WAVE-MIB]
//
// and, for a collection, COUNT copies in DIR of the FILEs in turn, named
// 00000000.EXT, 00000001.EXT, ...: each output of a converter gets its own
// 8.3 name, and a shell loop took half a minute for 8,000 of them. With
// --links they are hard links instead, which take no room; but cp keeps the
// files it has copied in a hash table that hashes on the inode alone, so
// many names of one inode cost it time that grows with their square: 4,000
// links to one WAVE took cp 0.78 s here, 4,000 copies of it 0.30 s.
//
//   makeinputs --copies DIR COUNT EXT FILE...
//   makeinputs --links DIR COUNT EXT FILE...
#include "songgen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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
bool write_wav(const std::string& path, std::uint32_t data_bytes, std::uint32_t channels = 2) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const auto h = bench::wave_header(data_bytes, channels);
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

int make_collection(int argc, char** argv, bool links) {
    const long count = argc >= 6 ? std::strtol(argv[3], nullptr, 10) : 0;
    if (count < 1 || count > 99999999) {
        std::fprintf(stderr, "usage: makeinputs %s DIR COUNT EXT FILE... (COUNT 1 to 99999999)\n",
                     argv[1]);
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    const int files = argc - 5;
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%08ld.%s", i, argv[4]);
        const char* from = argv[5 + i % files];
        std::error_code ec;
        if (links)
            std::filesystem::create_hard_link(from, dir / name, ec);
        else
            std::filesystem::copy_file(from, dir / name, ec);
        if (ec) {
            std::fprintf(stderr, "makeinputs: %s: %s\n", (dir / name).string().c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    if (mode == "--copies" || mode == "--links")
        return make_collection(argc, argv, mode == "--links");
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr,
                     "usage: makeinputs DIR [BIG-WAVE-MIB] | --copies|--links DIR COUNT EXT "
                     "FILE...\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long mib = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 128;
    if (mib < 1 || mib > 4000) {
        std::fprintf(stderr, "makeinputs: BIG-WAVE-MIB must be 1 to 4000\n");
        return 2;
    }
    auto tuned = bench::make_mod(64, 16, 65526);
    for (int n = 1; n <= 16; ++n)
        tuned[mod::sample_header_offset(n) + mod::hdr::finetune] =
            static_cast<std::uint8_t>(1 + (n - 1) % 7);
    const bool ok = write_mod(dir + "/big.mod", bench::make_mod(64, 31, 131070)) &&
                    write_mod(dir + "/full.mod", bench::make_mod(64, 16, 65526)) &&
                    write_mod(dir + "/tuned.mod", tuned) &&
                    write_mod(dir + "/small.mod", bench::make_mod(4, 4, 2048)) &&
                    write_wav(dir + "/big.wav", static_cast<std::uint32_t>(mib) << 20) &&
                    write_wav(dir + "/small.wav", 1u << 20) &&
                    write_wav(dir + "/second.wav", 44100 * 2, 1) &&
                    write_mod(dir + "/typical1.mod", bench::make_mod(6, 4, 3000)) &&
                    write_mod(dir + "/typical2.mod", bench::make_mod(12, 8, 4096)) &&
                    write_mod(dir + "/typical3.mod", bench::make_mod(20, 12, 6000)) &&
                    write_mod(dir + "/typical4.mod", bench::make_mod(32, 16, 10000));
    if (!ok) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
