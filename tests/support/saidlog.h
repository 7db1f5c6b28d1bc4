// A console in memory: each line said on standard error as
// "<file>: <words>", and each text, in order.
#pragma once

#include "console.h"

#include <string>
#include <vector>

namespace testing_support {

class said_log final : public plat::console {
  public:
    using plat::console::say;
    void text(std::string_view s) override { lines.push_back("text: " + std::string(s)); }
    void say(std::string_view file, std::span<const std::string_view> parts) override {
        std::string l(file);
        l += ": ";
        for (auto p : parts) l += p;
        lines.push_back(l);
    }
    std::vector<std::string> lines;
};

} // namespace testing_support
