// A line of text in a fixed buffer, for messages built where there is no
// heap: pieces, and unsigned numbers in decimal or hexadecimal, in a width
// of columns if asked (as "%6u", "%02X" print them). What does not fit is cut,
// but never inside a number: a number that does not fit is left out, and
// nothing after it is added. Freestanding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {

// Messages are built in many places: on DOS one copy of each piece of code,
// called, costs far less of the 64 KiB than a copy at every place.
#ifdef KST_FOR_DOS
#define KST_ONE_COPY [[gnu::noinline]]
#else
#define KST_ONE_COPY
#endif

struct quotient {
    std::uint64_t q;
    std::uint32_t r;
};

// n / d and n % d in 32-bit divisions only: the DOS build has no runtime
// for a 64-bit one. Four steps of 16 bits each: with d below 2^16, each
// step's dividend, the remainder so far and 16 more bits, fits in 32 bits.
// Every build runs this, so the host's tests test what DOS runs.
KST_ONE_COPY constexpr quotient divide(std::uint64_t n, std::uint16_t d) {
    const std::uint32_t half[2] = {static_cast<std::uint32_t>(n >> 32),
                                   static_cast<std::uint32_t>(n)};
    std::uint32_t q[2] = {0, 0}, r = 0;
    for (int i = 0; i < 2; ++i)
        for (int shift = 16; shift >= 0; shift -= 16) {
            const std::uint32_t part = r << 16 | (half[i] >> shift & 0xFFFF);
            q[i] = q[i] << 16 | part / d;
            r = part % d;
        }
    return {static_cast<std::uint64_t>(q[0]) << 32 | q[1], r};
}

// v right-aligned in at least width columns, filled with fill: as "%6u"
// or, with '0', "%02u".
struct padded {
    std::uint64_t v;
    std::size_t width = 0;
    char fill = ' ';
};

// v in hexadecimal, in at least digits digits: as "%02X", or "%04x" in
// lower case.
struct hex {
    std::uint32_t v;
    std::size_t digits = 1;
    bool lower = false;
};

// A count and its noun: one for 1, else many ("1 byte", "2 bytes").
struct counted {
    std::uint64_t n;
    const char* one;
    const char* many;
};

// v in decimal, into the end of digits (2^64 - 1 has 20): the digits.
KST_ONE_COPY constexpr std::string_view decimal(std::uint64_t v, std::array<char, 20>& digits) {
    std::size_t k = digits.size();
    do {
        const quotient x = divide(v, 10);
        digits[--k] = static_cast<char>('0' + x.r);
        v = x.q;
    } while (v != 0);
    return {digits.data() + k, digits.size() - k};
}

template <std::size_t N> class fixed_text {
  public:
    KST_ONE_COPY constexpr fixed_text& operator<<(std::string_view s) {
        for (char c : s) put(c);
        return *this;
    }
    // A literal: one call where it stands, not a loop there.
    KST_ONE_COPY constexpr fixed_text& operator<<(const char* s) {
        while (*s) put(*s++);
        return *this;
    }
    // One way for every width and build: a 32-bit number takes the 64-bit
    // way, which costs a DOS program one copy of the code, not two.
    constexpr fixed_text& operator<<(std::uint32_t v) {
        return *this << static_cast<std::uint64_t>(v);
    }
    KST_ONE_COPY constexpr fixed_text& operator<<(std::uint64_t v) {
        std::array<char, 20> digits;
        const std::string_view s = decimal(v, digits);
        if (s.size() > N - n_) full_ = true;
        for (char c : s) put(c);
        return *this;
    }
    // The number, then moved right behind its fill: the programs that pad
    // none pay nothing for it.
    KST_ONE_COPY constexpr fixed_text& operator<<(padded p) {
        const std::size_t at = n_;
        *this << p.v;
        const std::size_t k = n_ - at;
        if (full_ || k >= p.width) return *this;
        const std::size_t fill = p.width - k;
        if (fill > N - n_) {
            n_ = at;
            full_ = true;
            return *this;
        }
        for (std::size_t i = n_; i-- > at;) buf_[i + fill] = buf_[i];
        for (std::size_t i = at; i < at + fill; ++i) buf_[i] = p.fill;
        n_ += fill;
        return *this;
    }
    KST_ONE_COPY constexpr fixed_text& operator<<(hex h) {
        std::array<char, 8> digits{};
        std::size_t k = 0;
        do {
            digits[k++] = (h.lower ? "0123456789abcdef" : "0123456789ABCDEF")[h.v & 0xF];
            h.v >>= 4;
        } while (h.v != 0);
        const std::size_t w = k < h.digits ? h.digits : k;
        if (w > N - n_) full_ = true;
        for (std::size_t i = k; i < w; ++i) put('0');
        while (k > 0) put(digits[--k]);
        return *this;
    }
    KST_ONE_COPY constexpr fixed_text& operator<<(counted c) {
        return *this << c.n << (c.n == 1 ? c.one : c.many);
    }
    constexpr std::string_view view() const { return {buf_.data(), n_}; }
    // Empty again, for the next message in the same buffer.
    constexpr void clear() {
        n_ = 0;
        full_ = false;
    }

  private:
    constexpr void put(char c) {
        if (full_ || n_ == N)
            full_ = true;
        else
            buf_[n_++] = c;
    }
    std::array<char, N> buf_{};
    std::size_t n_ = 0;
    bool full_ = false;
};

} // namespace plat
