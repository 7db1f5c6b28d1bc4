// The files one call converts out of one folder, by their 8.3 names, in a
// table of fixed size, as a DOS program's 64 KiB of data need: the names a
// pattern matched, and of each, once its output is written, the length of
// the part of its name the output is named after. Two names of one folder
// give one output when that part is the same (SONG.MOD and SONG.NST): an
// earlier output is found from the names alone, with nothing else kept of
// it.
// Freestanding.
#pragma once

#include "outname.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drv {

template <int N> class call_names {
  public:
    static constexpr int capacity = N;

    // Takes the 8.3 name (12 characters at most, NUL-terminated); false
    // when the table is full.
    bool add(const char* name) {
        if (n_ == N) return false;
        char* to = names_.data() + 13 * n_;
        for (int k = 0; k < 12 && name[k]; ++k) to[k] = name[k];
        base_of_[static_cast<std::size_t>(n_++)] = 0;
        return true;
    }
    int count() const { return n_; }
    const char* name(int i) const { return names_.data() + 13 * i; }

    // The earlier file of the table whose output was written under file
    // i's output name, or -1.
    int earlier(int i) const {
        const std::size_t n = base(i);
        for (int j = 0; j < i; ++j) {
            if (base_of_[static_cast<std::size_t>(j)] == n && std::memcmp(name(j), name(i), n) == 0)
                return j;
        }
        return -1;
    }
    // File i's output is written.
    void wrote(int i) {
        base_of_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(base(i));
    }

  private:
    // The length of the part of file i's name its output is named after.
    std::size_t base(int i) const {
        return plat::output_base<plat::name_count::bytes>(name(i)).size();
    }
    std::array<char, 13 * N> names_{};
    std::array<std::uint8_t, N> base_of_{}; // 0 while its output is not written
    int n_ = 0;
};

} // namespace drv
