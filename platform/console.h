// Where a program's texts and lines go, in one shape for both systems: the
// views write through it, and the driver speaks for a step through it.
// Freestanding.
#pragma once

#include "output.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace plat {

class console {
  public:
    // A text on standard output. Without a line end the line stays open
    // while the file converts; whatever follows starts a line of its own.
    virtual void text(std::string_view s) = 0;
    // One line on standard error: "<program>: <file>: " and the parts, or
    // "<program>: " and the parts for a line of the call's own.
    virtual void say(std::string_view file, std::span<const std::string_view> parts) = 0;
    void say(std::string_view file, std::initializer_list<std::string_view> parts) {
        say(file, std::span(parts.begin(), parts.size()));
    }
    // A line on standard error that says what was done, not what may be
    // wrong: a console may keep it back (-q).
    virtual void note(std::string_view file, std::string_view words) { say(file, {words}); }
    // The file's conversion has ended, however it ended.
    virtual void ended() {}

  protected:
    ~console() = default;
};

} // namespace plat
