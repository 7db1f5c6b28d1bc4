// Writes the seed corpus for fuzz_archive into DIR: the bundled song in
// a small archive of each kind the programs read, beside a text and a
// member whose path points out of the folder.
#include "seeds.h"

#ifdef KST_ARCHIVE
#include "packs.h"

#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
    using namespace testing_support;
    const auto dir = seeds::folder(argc, argv);
    std::ifstream f(std::filesystem::path(EXAMPLES_DIR) / "tune.mod", std::ios::binary);
    const std::vector<std::uint8_t> mod((std::istreambuf_iterator<char>(f)), {});
    const std::vector<packed_member> ms = {
        {"songs/tune.mod", mod}, {"../../up.mod", mod}, {"readme.txt", {'h', 'i', '\n'}}};
    const struct {
        pack_kind kind;
        const char* name;
    } kinds[] = {{pack_kind::zip, "a.zip"},
                 {pack_kind::sevenz, "a.7z"},
                 {pack_kind::tar_gz, "a.tar.gz"},
                 {pack_kind::tar_bz2, "a.tar.bz2"},
                 {pack_kind::tar_xz, "a.tar.xz"},
                 {pack_kind::lha, "a.lzh"},
                 {pack_kind::zip_locked, "locked.zip"}};
    for (const auto& k : kinds) seeds::put(dir / k.name, make_pack(k.kind, ms));
    seeds::put(dir / "song.mod.gz", make_pack(pack_kind::gz, {{"data", mod}}));
    return 0;
}
#else
// A build without libarchive reads no archive: nothing to seed.
int main(int argc, char** argv) {
    seeds::folder(argc, argv);
    return 0;
}
#endif
