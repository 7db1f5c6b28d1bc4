// The pair rule, the sample converter's core: a WAVE file's bytes rearranged
// pair by pair into a headerless .GUS sample. It works on any positioned source and sink,
// so it runs the same on files and on memory buffers (tests, fuzzing); only
// the system's side of the driver's sequence opens files. Memory is two
// 1024-byte blocks whatever the file's size, with views of the source and
// room in the sink where they offer them.
#pragma once

#include "positioned.h"
#include "wavefmt.h"
#include "wavestop.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(KST_FOR_DOS)
#include <immintrin.h>
#endif

namespace pcm {

using wav::header_size;
// The tracker's loader expects the header's last byte as the second .GUS
// byte, so every block is read one byte before the sample data.
constexpr std::uint64_t first_pos = header_size - 1;
constexpr std::size_t block_size = 1024;
// The most converted in one step where the sink has room for it; a
// multiple of block_size. The program's write buffer takes this size: the
// file system takes large writes at a lower cost per byte, up to about
// here (512 KiB and 1 MiB took as long over 128 MiB, 2 MiB half as long
// again), and a small file then touches as much of it as a large one.
constexpr std::size_t step = 512 * 1024;
static_assert(step % block_size == 0);
// The most input a decoded step views at once: what a file's read window
// holds, filled by one read, and small enough to stay in the cache while
// the step decodes it.
constexpr std::size_t view_step = 128 * 1024;
static_assert(2 * view_step <= step); // 8-bit mono doubles

using block = std::array<std::uint8_t, block_size>;

// The widest pair swap the processor runs: whole words only, 16 bytes
// (SSE2, every x86-64) or 32 bytes (AVX2, chosen when the program runs).
// The swap is what a large file's conversion costs beyond copying it: on
// 128 MiB, AVX2 spent about a quarter less time in it than SSE2.
enum class lanes : std::uint8_t { word, sse2, avx2 };

#if defined(__x86_64__) && !defined(KST_FOR_DOS) && (defined(__GNUC__) || defined(__clang__))
#define PCM_AVX2 1
namespace detail {
// Pairs swapped 32 bytes at a time by one shuffle within each 16-byte lane;
// the bytes done.
__attribute__((target("avx2"))) inline std::size_t swap_avx2(const std::uint8_t* a, std::uint8_t* b,
                                                             std::size_t n) {
    const __m256i top = _mm256_set1_epi16(0x0080);
    const __m256i pairs = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                           0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    std::size_t t = 0;
    for (; t + 128 <= n; t += 128)
        for (std::size_t k = 0; k < 128; k += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + t + k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + t + k),
                                _mm256_xor_si256(_mm256_shuffle_epi8(v, pairs), top));
        }
    return t;
}
} // namespace detail
#endif

inline bool has(lanes l) {
    switch (l) {
    case lanes::word:
        return true;
    case lanes::sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case lanes::avx2: {
#ifdef PCM_AVX2
        static const bool avx2 = __builtin_cpu_supports("avx2");
        return avx2;
#else
        return false;
#endif
    }
    }
    return false;
}

// Each pair (a, b) of the first n bytes of buff becomes (b ^ 0x80, a) in
// buff1, at most `widest` lanes at a time. n is even; buff1 may be buff.
inline void transform(plat::cbytes buff, plat::bytes buff1, std::size_t n, lanes widest) {
    (void)widest; // a processor with no vectors has words only
    std::size_t t = 0;
#ifdef PCM_AVX2
    if (widest == lanes::avx2) t = detail::swap_avx2(buff.data(), buff1.data(), n);
#endif
#if defined(__SSE2__)
    // Swapping the bytes of each 16-bit lane swaps the pair; the first byte
    // in memory is the lane's low one.
    if (widest != lanes::word) {
        const __m128i top = _mm_set1_epi16(0x0080);
        for (; t + 64 <= n; t += 64)
            for (std::size_t k = 0; k < 64; k += 16) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(buff.data() + t + k));
                const __m128i w = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(buff1.data() + t + k),
                                 _mm_xor_si128(w, top));
            }
    }
#endif
    // Eight bytes at a time: a byte loop is not vectorised by every compiler
    // (clang++ ran it at an eighth of this speed). Only whole pairs move
    // within the word, and the mask is laid out in memory order, so the
    // host's byte order does not matter.
    constexpr std::uint8_t top_bits[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
    std::uint64_t mask;
    std::memcpy(&mask, top_bits, sizeof mask);
    for (; t + 8 <= n; t += 8) {
        std::uint64_t w;
        std::memcpy(&w, buff.data() + t, sizeof w);
        w = ((w >> 8) & 0x00FF00FF00FF00FFu) | ((w << 8) & 0xFF00FF00FF00FF00u);
        w ^= mask;
        std::memcpy(buff1.data() + t, &w, sizeof w);
    }
    for (; t + 1 < n; t += 2) {
        const std::uint8_t a = buff[t], b = buff[t + 1];
        buff1[t] = static_cast<std::uint8_t>(b ^ 0x80);
        buff1[t + 1] = a;
    }
}

// The widest the processor runs.
inline lanes best_lanes() {
    return has(lanes::avx2) ? lanes::avx2 : has(lanes::sse2) ? lanes::sse2 : lanes::word;
}

inline void transform(plat::cbytes buff, plat::bytes buff1, std::size_t n) {
    transform(buff, buff1, n, best_lanes());
}

// Writes exactly in.size() - 44 bytes: .GUS byte m is WAVE byte m + 44 with
// its top bit inverted when m is even, WAVE byte m + 42 when m is odd.
inline stop run(plat::source& in, plat::sink& out) {
    if (in.size() < header_size) return {stop::too_short, in.size()};
    block buff{};
    block buff1{};
    const std::uint64_t length = in.size() - header_size;
    const std::size_t rest = static_cast<std::size_t>(length % block_size);
    const std::uint64_t end = first_pos + (length - rest);
    std::uint64_t pos = first_pos;
    while (pos < end) {
        // A step at a time where the sink has room for it: swapped from the
        // source's memory where it holds the step (a memory buffer), else
        // read into that room and swapped there, while the cache still
        // holds it. Where not, a block, in place where the files' buffers
        // allow it, else through buff and buff1.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, end - pos));
        plat::bytes to = out.place(pos - first_pos, n);
        plat::cbytes from;
        if (!to.empty()) {
            from = in.view(pos, n);
            if (from.empty()) {
                if (!in.read_all(pos, to)) return {stop::short_read, pos};
                from = to;
            }
        } else {
            n = block_size;
            from = in.view(pos, n);
            if (from.empty()) {
                if (!in.read_all(pos, buff)) return {stop::short_read, pos};
                from = buff;
            }
            to = out.place(pos - first_pos, n);
        }
        if (to.empty()) {
            transform(from, buff1, n);
            out.write_at(pos - first_pos, buff1);
        } else {
            transform(from, to, n);
        }
        pos += n;
    }
    // With an odd length the last pair ends on the file's last byte, which
    // becomes the last .GUS byte: read it too, write one byte of that pair.
    // This read comes last even when it is empty: a source that learns only
    // later that its file lost bytes reports it here, before the output is
    // kept.
    const std::size_t n = rest + rest % 2;
    if (!in.read_all(pos, plat::bytes(buff.data(), n))) return {stop::short_read, pos};
    transform(buff, buff1, n);
    out.write_at(pos - first_pos, plat::cbytes(buff1.data(), rest));
    return {};
}

} // namespace pcm
