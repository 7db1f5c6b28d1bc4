// The converter's messages, one table for every build: each refusal and
// warning code with its numbers becomes the line the user reads. Built
// into a fixed buffer, without the hosted library, so the DOS program
// prints exactly what the others do.
#pragma once

#include "kst.h"

#include <cstddef>

namespace kst {

class line {
  public:
    line& add(const char* s);
    line& add(u32 v);
    line& add_signed(int v);                     // with its sign, "+2" or "-1"
    line& add_text(const text& t);               // without the spaces that pad it
    line& add_tag(const std::array<u8, 4>& tag); // unprintable bytes as \xNN
    const char* c_str() const { return buf_; }
    std::size_t size() const { return n_; }

  private:
    void put(char c);
    static constexpr std::size_t capacity = 600;
    char buf_[capacity + 1] = {};
    std::size_t n_ = 0;
};

// The message for p, which s reported; names and lengths come from s.
void describe(const problem& p, const song& s, line& out);

} // namespace kst
