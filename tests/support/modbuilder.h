// Builds MOD files in memory, a field at a time, so each test states only
// what it is about:
//   mod_builder().sample(1, "bass", 4096).cell(0, 0, 1, {0x03, 0x58, 0x1C, 0x40}).bytes()
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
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
    const std::size_t h = 20 + 30 * static_cast<std::size_t>(n - 1);
    std::fill_n(head.begin() + static_cast<long>(h), 22, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 22),
                head.begin() + static_cast<long>(h));
    put16(head, h + 22, static_cast<std::uint16_t>(length / 2));
    head[h + 25] = volume;
    put16(head, h + 26, repeat_offset);
    put16(head, h + 28, repeat_length);
}

} // namespace detail

class mod_builder {
  public:
    using u8 = std::uint8_t;

    mod_builder() : head_(1084, 0) {
        tag("M.K.");
        // An empty sample header says "no loop" with a repeat length of 1.
        for (int n = 1; n <= 31; ++n) put16(20 + 30 * (n - 1) + 28, 1);
        head_[950] = 1;
    }

    mod_builder& title(const std::string& t) {
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), 20), head_.begin());
        return *this;
    }

    // Raw header fields of sample n; the length is in bytes (even), the
    // repeat fields in words as the MOD stores them.
    mod_builder& sample(int n, const std::string& name, std::uint32_t length, u8 volume = 64,
                        std::uint16_t repeat_offset = 0, std::uint16_t repeat_length = 1) {
        detail::put_sample(head_, n, name, length, volume, repeat_offset, repeat_length);
        lengths_[n] = length / 2 * 2;
        return *this;
    }

    mod_builder& songlen(u8 n) {
        head_[950] = n;
        return *this;
    }

    // Order entries from entry 0 on; the song length becomes their count.
    mod_builder& orders(std::initializer_list<u8> o) {
        std::copy(o.begin(), o.end(), head_.begin() + 952);
        head_[950] = static_cast<u8>(o.size());
        return *this;
    }

    mod_builder& order(int i, u8 pattern) {
        head_[952 + i] = pattern;
        return *this;
    }

    mod_builder& tag(const std::string& t) {
        std::copy_n(t.begin(), 4, head_.begin() + 1080);
        return *this;
    }

    mod_builder& cell(int pattern, int row, int channel, std::array<u8, 4> c) {
        cells_.push_back({pattern, row, channel, c});
        return *this;
    }

    // The same cell from its fields: a 12-bit period, sample 0 to 255.
    mod_builder& cell(int pattern, int row, int channel, std::uint16_t period, u8 smp, u8 effect,
                      u8 param) {
        return cell(pattern, row, channel,
                    {static_cast<u8>((smp & 0xF0) | period >> 8), static_cast<u8>(period),
                     static_cast<u8>((smp & 0x0F) << 4 | effect), param});
    }

    // Overwrites any byte of the header (for fields the builder has no verb for).
    mod_builder& poke(std::size_t at, u8 v) {
        head_[at] = v;
        return *this;
    }

    int maxpat() const { return *std::max_element(head_.begin() + 952, head_.begin() + 1080); }
    std::uint32_t total() const {
        std::uint32_t t = 0;
        for (auto l : lengths_) t += l;
        return t;
    }
    std::size_t sample_data_offset() const {
        return 1084 + 1024 * static_cast<std::size_t>(maxpat() + 1);
    }

    // The byte that sample n holds at position i: distinct per sample, so a
    // misplaced copy shows.
    static u8 sample_byte(int n, std::uint32_t i) {
        return static_cast<u8>(n * 37 + i * 11 + (i >> 8));
    }

    std::vector<u8> bytes() const {
        // Plain index loops: gcc 12 sees false bounds problems in std::copy here.
        std::size_t cells_end = sample_data_offset();
        for (const auto& c : cells_) cells_end = std::max(cells_end, cell_at(c) + 4);
        std::vector<u8> f(cells_end, 0);
        for (std::size_t i = 0; i < head_.size(); ++i) f[i] = head_[i];
        for (const auto& c : cells_)
            for (std::size_t i = 0; i < 4; ++i) f[cell_at(c) + i] = c.bytes[i];
        f.resize(sample_data_offset());
        for (int n = 1; n <= 31; ++n)
            for (std::uint32_t i = 0; i < lengths_[n]; ++i) f.push_back(sample_byte(n, i));
        return f;
    }

  private:
    struct cellv {
        int pattern, row, channel;
        std::array<u8, 4> bytes;
    };
    static std::size_t cell_at(const cellv& c) {
        return 1084 + 1024 * static_cast<std::size_t>(c.pattern) +
               16 * static_cast<std::size_t>(c.row) + 4 * static_cast<std::size_t>(c.channel);
    }
    void put16(std::size_t at, std::uint16_t v) { detail::put16(head_, at, v); }
    std::vector<u8> head_;
    std::array<std::uint32_t, 32> lengths_{};
    std::vector<cellv> cells_;
};

// A 15-sample Soundtracker song: title, 15 sample headers, song length at
// 470, orders at 472, patterns from 600, no tag. Repeat offsets are in
// bytes, as Soundtracker stores them.
class st_builder {
  public:
    using u8 = std::uint8_t;

    st_builder() : head_(600, 0) {
        head_[470] = 1;
        head_[471] = 120;
    }

    st_builder& title(const std::string& t) {
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), 20), head_.begin());
        return *this;
    }

    st_builder& sample(int n, const std::string& name, std::uint32_t length, u8 volume = 64,
                       std::uint16_t repeat_bytes = 0, std::uint16_t repeat_words = 1) {
        detail::put_sample(head_, n, name, length, volume, repeat_bytes, repeat_words);
        lengths_[n] = length / 2 * 2;
        return *this;
    }

    st_builder& orders(std::initializer_list<u8> o) {
        std::copy(o.begin(), o.end(), head_.begin() + 472);
        head_[470] = static_cast<u8>(o.size());
        return *this;
    }

    st_builder& poke(std::size_t at, u8 v) {
        head_[at] = v;
        return *this;
    }

    st_builder& cell(int pattern, int row, int channel, std::array<u8, 4> c) {
        cells_.push_back({pattern, row, channel, c});
        return *this;
    }

    int maxpat() const { return *std::max_element(head_.begin() + 472, head_.begin() + 600); }
    std::size_t sample_data_offset() const {
        return 600 + 1024 * static_cast<std::size_t>(maxpat() + 1);
    }

    std::vector<u8> bytes() const {
        std::vector<u8> f(sample_data_offset(), 0);
        for (std::size_t i = 0; i < head_.size(); ++i) f[i] = head_[i];
        for (const auto& c : cells_) {
            std::size_t at = 600 + 1024 * static_cast<std::size_t>(c.pattern) +
                             16 * static_cast<std::size_t>(c.row) +
                             4 * static_cast<std::size_t>(c.channel);
            for (std::size_t i = 0; i < 4; ++i) f[at + i] = c.bytes[i];
        }
        for (int n = 1; n <= 15; ++n)
            for (std::uint32_t i = 0; i < lengths_[n]; ++i)
                f.push_back(mod_builder::sample_byte(n, i));
        return f;
    }

  private:
    struct cellv {
        int pattern, row, channel;
        std::array<u8, 4> bytes;
    };
    std::vector<u8> head_;
    std::array<std::uint32_t, 16> lengths_{};
    std::vector<cellv> cells_;
};

} // namespace testing_support
