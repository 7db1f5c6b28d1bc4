// Builds MOD files in memory, a field at a time, so each caller states only
// what it is about:
//   mod_builder().sample(1, "bass", 4096).cell(0, 0, 1, {0x03, 0x58, 0x1C, 0x40}).bytes()
// The tests, the benchmark's songs, the bundled example and the fuzzers'
// seeds all make their MODs here, on modfmt.h's layout. Header-only.
#pragma once

#include "modfmt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

namespace detail {

inline void put16(std::vector<std::uint8_t>& head, std::size_t at, std::uint16_t v) {
    head[at] = static_cast<std::uint8_t>(v >> 8);
    head[at + 1] = static_cast<std::uint8_t>(v);
}

// One 30-byte sample header as both layouts store it: name, length in
// words, finetune 0, volume, repeat offset and length as given.
inline void put_sample(std::vector<std::uint8_t>& head, int n, const std::string& name,
                       std::uint32_t length, std::uint8_t volume, std::uint16_t repeat_offset,
                       std::uint16_t repeat_length) {
    const std::size_t h = mod::sample_header_offset(n);
    std::fill_n(head.begin() + static_cast<long>(h + mod::hdr::name), mod::name_size, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), mod::name_size),
                head.begin() + static_cast<long>(h + mod::hdr::name));
    put16(head, h + mod::hdr::length, static_cast<std::uint16_t>(length / 2));
    head[h + mod::hdr::volume] = volume;
    put16(head, h + mod::hdr::repeat, repeat_offset);
    put16(head, h + mod::hdr::repeat_length, repeat_length);
}

// The byte that sample n holds at position i unless told otherwise:
// distinct per sample, so a misplaced copy shows.
inline std::uint8_t sample_byte(int n, std::uint32_t i) {
    return static_cast<std::uint8_t>(n * 37 + i * 11 + (i >> 8));
}

// The header and the cells of a layout, then the samples' bytes.
class builder {
  public:
    using u8 = std::uint8_t;

    explicit builder(const mod::layout_info& l) : l_(l), head_(l.pattern_offset, 0) {}

    int maxpat() const {
        const auto o = head_.begin() + static_cast<long>(l_.order_offset);
        return *std::max_element(o, o + mod::order_count);
    }
    std::size_t sample_data_offset() const {
        return l_.pattern_offset + mod::pattern_bytes * static_cast<std::size_t>(maxpat() + 1);
    }
    std::uint32_t total() const {
        std::uint32_t t = 0;
        for (auto l : lengths_) t += l;
        return t;
    }

    std::vector<u8> bytes() const {
        // Plain index loops: gcc 12 sees false bounds problems in std::copy here.
        std::size_t cells_end = sample_data_offset();
        for (const auto& c : cells_) cells_end = std::max(cells_end, cell_at(c) + mod::cell_size);
        std::vector<u8> f(cells_end, 0);
        for (std::size_t i = 0; i < head_.size(); ++i) f[i] = head_[i];
        for (const auto& c : cells_)
            for (std::size_t i = 0; i < mod::cell_size; ++i) f[cell_at(c) + i] = c.bytes[i];
        f.resize(sample_data_offset());
        for (int n = 1; n <= l_.samples; ++n) {
            const auto& d = data_[static_cast<std::size_t>(n)];
            if (!d.empty())
                f.insert(f.end(), d.begin(), d.end());
            else
                for (std::uint32_t i = 0; i < lengths_[static_cast<std::size_t>(n)]; ++i)
                    f.push_back(sample_byte(n, i));
        }
        return f;
    }

  protected:
    void set_title(const std::string& t) {
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), mod::title_size), head_.begin());
    }
    void set_sample(int n, const std::string& name, std::uint32_t length, u8 volume,
                    std::uint16_t repeat_offset, std::uint16_t repeat_length) {
        put_sample(head_, n, name, length, volume, repeat_offset, repeat_length);
        lengths_[static_cast<std::size_t>(n)] = length / 2 * 2;
    }
    void set_data(int n, std::vector<u8> d) { data_[static_cast<std::size_t>(n)] = std::move(d); }
    void set_orders(std::initializer_list<u8> o) {
        std::copy(o.begin(), o.end(), head_.begin() + static_cast<long>(l_.order_offset));
        head_[l_.songlen_offset] = static_cast<u8>(o.size());
    }
    void set_cell(int pattern, int row, int channel, std::array<u8, mod::cell_size> c) {
        cells_.push_back({pattern, row, channel, c});
    }

    mod::layout_info l_;
    std::vector<u8> head_;

  private:
    struct cellv {
        int pattern, row, channel;
        std::array<u8, mod::cell_size> bytes;
    };
    std::size_t cell_at(const cellv& c) const {
        return l_.pattern_offset + mod::pattern_bytes * static_cast<std::size_t>(c.pattern) +
               mod::row_bytes * static_cast<std::size_t>(c.row) +
               mod::cell_size * static_cast<std::size_t>(c.channel);
    }
    std::array<std::uint32_t, mod::samples + 1> lengths_{};
    std::array<std::vector<u8>, mod::samples + 1> data_{};
    std::vector<cellv> cells_;
};

} // namespace detail

// A 31-sample MOD, tagged "M.K." unless told.
class mod_builder : public detail::builder {
  public:
    mod_builder() : builder(mod::mod31_layout) {
        tag(mod::tag_31);
        // An empty sample header says "no loop" with a repeat length of 1.
        for (int n = 1; n <= mod::samples; ++n)
            detail::put16(head_, mod::sample_header_offset(n) + mod::hdr::repeat_length, 1);
        head_[mod::songlen_offset] = 1;
    }

    mod_builder& title(const std::string& t) {
        set_title(t);
        return *this;
    }

    // Raw header fields of sample n; the length is in bytes (even), the
    // repeat fields in words as the MOD stores them.
    mod_builder& sample(int n, const std::string& name, std::uint32_t length, u8 volume = 64,
                        std::uint16_t repeat_offset = 0, std::uint16_t repeat_length = 1) {
        set_sample(n, name, length, volume, repeat_offset, repeat_length);
        return *this;
    }

    // The bytes the file holds for sample n, in place of sample_byte's.
    mod_builder& sample_data(int n, std::vector<u8> d) {
        set_data(n, std::move(d));
        return *this;
    }

    mod_builder& songlen(u8 n) {
        head_[mod::songlen_offset] = n;
        return *this;
    }

    mod_builder& restart(u8 r) {
        head_[mod::restart_offset] = r;
        return *this;
    }

    // Order entries from entry 0 on; the song length becomes their count.
    mod_builder& orders(std::initializer_list<u8> o) {
        set_orders(o);
        return *this;
    }

    mod_builder& order(int i, u8 pattern) {
        head_[mod::orders_offset + static_cast<std::size_t>(i)] = pattern;
        return *this;
    }

    mod_builder& tag(const std::string& t) {
        std::copy_n(t.begin(), mod::tag_size, head_.begin() + mod::tag_offset);
        return *this;
    }

    mod_builder& cell(int pattern, int row, int channel, std::array<u8, mod::cell_size> c) {
        set_cell(pattern, row, channel, c);
        return *this;
    }

    // The same cell from its fields: a 12-bit period, sample 0 to 255.
    mod_builder& cell(int pattern, int row, int channel, std::uint16_t period, u8 smp, u8 effect,
                      u8 param) {
        std::array<u8, mod::cell_size> b;
        mod::store_cell(b.data(), {smp, period, effect, param});
        return cell(pattern, row, channel, b);
    }

    // Overwrites any byte of the header (for fields the builder has no verb for).
    mod_builder& poke(std::size_t at, u8 v) {
        head_[at] = v;
        return *this;
    }

    static u8 sample_byte(int n, std::uint32_t i) { return detail::sample_byte(n, i); }
};

// A 15-sample Soundtracker song: title, 15 sample headers, song length,
// tempo, orders, then the patterns; no tag. Repeat offsets are in bytes,
// as Soundtracker stores them.
class st_builder : public detail::builder {
  public:
    st_builder() : builder(mod::st15_layout) {
        head_[l_.songlen_offset] = 1;
        head_[l_.restart_offset] = 120; // the tempo
    }

    st_builder& title(const std::string& t) {
        set_title(t);
        return *this;
    }

    st_builder& sample(int n, const std::string& name, std::uint32_t length, u8 volume = 64,
                       std::uint16_t repeat_bytes = 0, std::uint16_t repeat_words = 1) {
        set_sample(n, name, length, volume, repeat_bytes, repeat_words);
        return *this;
    }

    st_builder& orders(std::initializer_list<u8> o) {
        set_orders(o);
        return *this;
    }

    st_builder& poke(std::size_t at, u8 v) {
        head_[at] = v;
        return *this;
    }

    st_builder& cell(int pattern, int row, int channel, std::array<u8, mod::cell_size> c) {
        set_cell(pattern, row, channel, c);
        return *this;
    }
};

} // namespace testing_support
