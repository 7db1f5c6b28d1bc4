// Small MODs built in memory and converted with the converter, so that the
// inspector's tests start from the modules users really get.
#pragma once

#include "kst.h"
#include "modread.h"
#include "modwrite.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixture {

using kst::u16;
using kst::u32;
using kst::u8;

// Holds the header in head_ and the cells in patterns_; each setter returns the builder for
// chaining, and bytes() joins both and adds sample data. Ranges are not checked: samples count
// from 1, patterns, rows and channels from 0.
class modbuilder {
  public:
    // Zeros, the tag and a length of 1 already make a song that plays the empty pattern 0 once.
    modbuilder() : head_(kst::header_size, 0), patterns_(kst::pattern_bytes, 0) {
        std::memcpy(&head_[kst::tag_offset], "M.K.", 4);
        head_[kst::songlen_offset] = 1;
    }

    modbuilder& title(const std::string& t) {
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), kst::title_size), head_.begin());
        return *this;
    }

    // Lengths in bytes; the loop is given in bytes too (0 for none).
    modbuilder& sample(int n, const std::string& name, u32 length, u8 volume = 64,
                       u32 loop_start = 0, u32 loop_length = 0) {
        u8* h = &head_[kst::sample_headers + static_cast<u32>(n - 1) * kst::sample_header_size];
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 22), h);
        // The header counts 16-bit words, so 131070 bytes, stored as 65535, is the most that fits.
        // Keep lengths even: lengths_ holds exact bytes, and an odd one would put header and data
        // out of step.
        be16(h + 22, length / 2);
        h[25] = volume;
        be16(h + 26, loop_start / 2);
        be16(h + 28, loop_length == 0 ? 1 : loop_length / 2);
        lengths_[static_cast<std::size_t>(n - 1)] = length;
        return *this;
    }

    modbuilder& orders(std::initializer_list<u8> list) {
        head_[kst::songlen_offset] = static_cast<u8>(list.size());
        std::size_t i = kst::order_offset;
        for (u8 p : list) head_[i++] = p;
        // The highest pattern named sets the size: {63} makes room for 64. The list must not be
        // empty, and orders() has to come before cell() for a pattern above 0.
        const std::size_t need =
            (*std::max_element(list.begin(), list.end()) + 1u) * kst::pattern_bytes;
        if (patterns_.size() < need) patterns_.resize(need, 0);
        return *this;
    }

    modbuilder& cell(int pattern, int row, int channel, u16 period, u8 sample, u8 effect,
                     u8 param) {
        u8* c = &patterns_[static_cast<std::size_t>(pattern) * kst::pattern_bytes +
                           static_cast<std::size_t>(row) * kst::row_bytes +
                           static_cast<std::size_t>(channel) * kst::cell_size];
        // Sample 0x1A with period 856 (0x358) and effect 5 gives 13 58 A5. A period above 0xFFF or
        // an effect above 0xF would run into the sample's nibbles.
        c[0] = static_cast<u8>((sample & 0xF0) | period >> 8);
        c[1] = static_cast<u8>(period);
        c[2] = static_cast<u8>((sample & 0x0F) << 4 | effect);
        c[3] = param;
        return *this;
    }

    // Header, patterns 0 to maxpat, then each sample's bytes counting up
    // from its number, so that misplaced bytes show.
    std::vector<u8> bytes() const {
        std::size_t size = head_.size() + patterns_.size();
        for (u32 n : lengths_) size += n;
        std::vector<u8> d(size);
        std::memcpy(d.data(), head_.data(), head_.size());
        std::memcpy(d.data() + head_.size(), patterns_.data(), patterns_.size());
        std::size_t at = head_.size() + patterns_.size();
        // Here n counts from 0: sample 1 starts at 0x00, sample 2 at 0x10, and values wrap after
        // 0xFF.
        for (std::size_t n = 0; n < lengths_.size(); ++n)
            for (u32 i = 0; i < lengths_[n]; ++i) d[at++] = static_cast<u8>(n * 16 + i);
        return d;
    }

  private:
    static void be16(u8* p, u32 v) {
        p[0] = static_cast<u8>(v >> 8);
        p[1] = static_cast<u8>(v);
    }
    std::vector<u8> head_;
    std::vector<u8> patterns_;
    std::array<u32, kst::samples> lengths_{};
};

inline std::vector<u8> convert(const std::vector<u8>& mod) {
    plat::mem_source src(mod);
    const kst::song s = kst::read_mod(src);
    plat::mem_sink out;
    kst::write_module(s, src, out);
    return out.data;
}

// A two-pattern song with two samples: what the broken modules are made of.
inline std::vector<u8> small_mod() {
    // The expected values in test_kstread.cpp rest on these figures, so change both together.
    return modbuilder()
        .title("small")
        .sample(1, "lead", 1000, 64, 200, 600)
        .sample(2, "bass", 2000, 32)
        .orders({0, 1})
        .cell(0, 0, 0, 856, 1, 0, 0)
        .cell(0, 8, 1, 428, 2, 0xC, 0x20)
        .cell(1, 0, 2, 214, 1, 0, 0)
        .bytes();
}

} // namespace fixture
