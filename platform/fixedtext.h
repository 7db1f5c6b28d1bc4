// A line of text in a fixed buffer, for messages built where there is no
// heap: pieces and unsigned numbers in decimal; what does not fit is cut.
// Freestanding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// Messages are built in many places: on DOS one copy of each piece of code,
// called, costs far less of the 64 KiB than a copy at every place.
#ifdef KST_DOS
#define KST_ONE_COPY [[gnu::noinline]]
#else
#define KST_ONE_COPY
#endif

template <std::size_t N> class fixed_text {
  public:
    KST_ONE_COPY constexpr fixed_text& operator<<(std::string_view s) {
        for (char c : s)
            if (n_ < N) buf_[n_++] = c;
        return *this;
    }
    // A literal: one call where it stands, not a loop there.
    KST_ONE_COPY constexpr fixed_text& operator<<(const char* s) {
        while (*s && n_ < N) buf_[n_++] = *s++;
        return *this;
    }
    // 32 bits are enough for a DOS file; a 64-bit division would need a
    // runtime library the DOS build does not have.
    KST_ONE_COPY constexpr fixed_text& operator<<(std::uint32_t v) { return number(v); }
#ifndef KST_DOS
    // The host's files may pass 4 GiB.
    constexpr fixed_text& operator<<(std::uint64_t v) {
        return number(v);
    }
#endif
    constexpr std::string_view view() const {
        return {buf_.data(), n_};
    }
    // Empty again, for the next message in the same buffer.
    constexpr void clear() {
        n_ = 0;
    }

  private:
    template <class T> constexpr fixed_text& number(T v) {
        std::array<char, 20> digits{};
        std::size_t k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (k > 0 && n_ < N) buf_[n_++] = digits[--k];
        return *this;
    }
    std::array<char, N> buf_{};
    std::size_t n_ = 0;
};

} // namespace plat
