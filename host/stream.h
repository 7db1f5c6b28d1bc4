// Standard output as a sink, for data: a pipe cannot seek, so the writes
// must come front to back, which the steps that write it keep to.
#pragma once

#include "output.h"
#include "positioned.h"

#include <array>
#include <cstdint>

namespace host {

class stdout_sink final : public plat::sink {
  public:
    // Puts standard output in binary mode (Windows would turn each 0x0A
    // into 0x0D 0x0A).
    stdout_sink();
    // Throws std::logic_error for a write that leaves a gap or goes back,
    // std::system_error when standard output fails.
    void write_at(std::uint64_t off, plat::cbytes data) override;
    void flush() override;
    std::uint64_t written() const { return pos_; }

  private:
    std::array<std::uint8_t, 64 * 1024> buf_{};
    std::size_t len_ = 0;
    std::uint64_t pos_ = 0; // of the next byte
};

// Standard output as a conversion's output: the bytes go out as they are
// written and cannot be taken back, so a conversion that fails says so by
// its status; what it held back is dropped.
class stdout_output final : public plat::output {
  public:
    bool begin() override { return true; }
    plat::sink& out() override { return sink_; }
    bool commit() override {
        sink_.flush();
        return true;
    }
    void abandon() override {}

  private:
    stdout_sink sink_;
};

// Whether standard output is a terminal, where data would be noise.
bool stdout_is_terminal();

} // namespace host
