// A sink whose medium is full after `room` bytes: any write reaching past it
// fails the way a full disk does.
#pragma once

#include "memfile.h"
#include "posfile.h"

#include <cerrno>
#include <system_error>

namespace testing_support {

class failing_sink final : public plat::sink {
  public:
    explicit failing_sink(std::uint64_t room) : room_(room) {}
    void write_at(std::uint64_t off, plat::cbytes d) override {
        if (off + d.size() > room_)
            throw std::system_error(ENOSPC, std::generic_category(), "sink");
        inner_.write_at(off, d);
    }

  private:
    std::uint64_t room_;
    plat::mem_sink inner_;
};

} // namespace testing_support
