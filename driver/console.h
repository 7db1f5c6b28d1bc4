// Where a program's texts and lines go, in one shape for both systems, and
// the voice a step speaks through over it.
// Freestanding.
#pragma once

#include "output.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace drv {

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

// What a step says of its file, said on the console. A dry run converts
// nothing: its texts, which tell of converting, are not said.
class file_voice final : public plat::voice {
  public:
    file_voice(console& c, std::string_view file, bool dry = false)
        : c_(c), file_(file), dry_(dry) {}
    void warning(std::string_view words) override {
        warned_ = true;
        c_.say(file_, {"warning: ", words});
    }
    void note(std::string_view words) override { c_.note(file_, words); }
    void text(std::string_view words) override {
        if (!dry_) c_.text(words);
    }
    bool warned() const { return warned_; }

  private:
    console& c_;
    std::string_view file_;
    bool dry_;
    bool warned_ = false;
};

} // namespace drv
