// The first bytes of the packers and archivers that music collections
// come in, for every program to name such a file instead of reading its
// packed bytes as a song, a sample or a module. No I/O; freestanding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace packed {

struct magic {
    std::uint8_t at;   // offset of the bytes
    std::uint8_t size; // how many; a '?' among them stands for any byte
    const char* bytes;
    const char* name; // "it is <name> file"
};

// bzip2's level digit and LHA's method letter vary; what follows them does
// not. bzip2 starts with a block, or with the end of the stream when empty.
// zip's empty and spanned archives start with their own records.
inline constexpr magic magics[] = {
    {0, 3, "\x1F\x8B\x08", "a gzip"},
    {0, 10, "BZh?1AY&SY", "a bzip2"},
    {0, 10, "BZh?\x17\x72\x45\x38\x50\x90", "a bzip2"},
    {0, 6,
     "\xFD"
     "7zXZ\0",
     "an xz"},
    {0, 4, "PK\3\4", "a zip"},
    {0, 4, "PK\5\6", "a zip"},
    {0, 4, "PK\7\x08", "a zip"},
    {2, 5, "-lh?-", "an LHA"},
    {0, 6, "7z\xBC\xAF\x27\x1C", "a 7z"},
    {0, 4, "PP20", "a PowerPacker"},
    {0, 8, "ziRCONia", "an MMCMP"},
    {0, 4, "XPKF", "an XPK"},
};

// The bytes from the start of a file that every magic lies within; no
// packed file is shorter.
constexpr std::size_t probe_size = 10;

// The entry of magics whose bytes the file's first n bytes b hold, or -1.
constexpr int find(const std::uint8_t* b, std::size_t n) {
    for (int k = 0; k < int(sizeof magics / sizeof magics[0]); ++k) {
        const magic& m = magics[k];
        if (n < std::size_t{m.at} + m.size) continue;
        std::size_t i = 0;
        while (i < m.size &&
               (m.bytes[i] == '?' || static_cast<std::uint8_t>(m.bytes[i]) == b[m.at + i]))
            ++i;
        if (i == m.size) return k;
    }
    return -1;
}

} // namespace packed
