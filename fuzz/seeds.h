// What the seed writers share: the folder from the command line, with the
// bundled example already in it, and a checked write. Where the target
// reads a fault plan first (faults.h), each seed starts with a clean one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace seeds {

#ifdef SEED_PLAN
constexpr std::size_t plan_bytes = 4;
#else
constexpr std::size_t plan_bytes = 0;
#endif

// plan: the fault plan in front, where the target reads one.
inline void put(const std::filesystem::path& p, const std::vector<std::uint8_t>& b,
                std::array<std::uint8_t, 4> plan = {}) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(plan.data()), plan_bytes);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    if (!f) {
        std::fprintf(stderr, "seeds: cannot write %s\n", p.c_str());
        std::exit(1);
    }
}

// The folder named by the only argument, created.
inline std::filesystem::path folder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        std::exit(2);
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    return dir;
}

// The folder, holding a copy of examples/<example>.
inline std::filesystem::path start(int argc, char** argv, const char* example) {
    const std::filesystem::path dir = folder(argc, argv);
    std::ifstream in(std::filesystem::path(EXAMPLES_DIR) / example, std::ios::binary);
    put(dir / example, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    return dir;
}

} // namespace seeds
