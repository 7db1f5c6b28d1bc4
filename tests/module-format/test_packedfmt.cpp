// Packed and archived files by their first bytes. The files in packed/ are
// what gzip -n, bzip2, xz, zip -X, Python's zipfile (an empty archive) and
// lha -a (a stored and a compressed member) made of a few bytes; the
// formats without a tool at hand are their magic in memory.
#include "packedfmt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

bytes slurp(const std::string& name) {
    std::ifstream f(std::string(KST_PACKED) + "/" + name, std::ios::binary);
    EXPECT_TRUE(f) << name;
    return bytes(std::istreambuf_iterator<char>(f), {});
}

bytes of(const char* text, std::size_t n) {
    return bytes(text, text + n);
}

std::string found(const bytes& b) {
    const int k = packed::find(b.data(), b.size());
    return k >= 0 ? packed::magics[k].name : "nothing";
}

TEST(Packed, NamesWhatTheToolsMake) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"song.gz", "a gzip"},  {"song.bz2", "a bzip2"}, {"empty.bz2", "a bzip2"},
        {"song.xz", "an xz"},   {"song.zip", "a zip"},   {"empty.zip", "a zip"},
        {"song.lzh", "an LHA"}, {"many.lzh", "an LHA"},
    };
    for (const auto& c : cases) EXPECT_EQ(found(slurp(c.file)), c.name) << c.file;
}

TEST(Packed, NamesTheAmigaPackersAndTellsOtherFilesApart) {
    const struct {
        const char* what;
        bytes head;
        const char* name;
    } cases[] = {
        // The first segment of zip -s.
        {"spanned zip", of("PK\7\x08PK\3\4", 8), "a zip"},
        {"PowerPacker", of("PP20\x09\x0A\x0A\x0A", 8), "a PowerPacker"},
        {"MMCMP", of("ziRCONia\x0E\0", 10), "an MMCMP"},
        {"XPK", of("XPKF\0\0\x10\0", 8), "an XPK"},
        // A song titled like a magic is a song.
        {"a title BZh", of("BZh remix", 9), "nothing"},
        {"bzip2's first bytes alone", of("BZh9", 4), "nothing"},
        {"gzip's id without deflate", of("\x1F\x8B\x00", 3), "nothing"},
        {"LHA's method cut short", of("\0\0-lh5", 6), "nothing"},
        {"xz without its NUL",
         of("\xFD"
            "7zXZ!",
            6),
         "nothing"},
        {"a WAVE", of("RIFF\0\0\0\0WAVE", 12), "nothing"},
        {"empty", {}, "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.head), c.name) << c.what;
}

} // namespace
