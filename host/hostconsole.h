// What the host says: the program's texts on standard output, one line per
// problem on standard error ("<prog>: <file>: <reason>"), each file's held
// back while it converts beside others and written whole in its turn.
#pragma once

#include "console.h"
#include "program.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// One of the program's texts on standard output, unless -q was given.
void out(std::string_view text);

// From now on standard output carries data, never a text.
void no_texts();

// Whether a text written now reaches a person at once.
bool texts_to_terminal();

// A name as a line shows it: quoted, with its control bytes escaped
// ('a\nb.mod'), where it holds any, so that each message stays one line.
std::string shown(std::string_view name);

// One line on stderr: "<name>: <line>".
void say(const drv::program& p, const std::string& line);

// One file's texts and lines, held back while it is converted beside other
// files, and written in its turn as they would have been at once.
class held {
  public:
    void add(bool to_stderr, std::string_view text);
    // Writes them and forgets them.
    void write();
    // How much is held; cut forgets what was added after it was size.
    std::size_t size() const { return text_.size(); }
    void cut(std::size_t size);

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, bool>> parts_; // where each ends, whether to stderr
};

// From now on what this thread says (out, say) goes into h; with nullptr,
// straight out again. Where it went before.
held* hold(held* h);

// Standard output and error as the host says them: through out and say,
// held back with the rest of the file's lines while files convert at once.
class host_console final : public plat::console {
  public:
    host_console(const drv::program& p, bool quiet) : p_(p), quiet_(quiet) {}
    void text(std::string_view s) override;
    using plat::console::say;
    void say(std::string_view file, std::span<const std::string_view> parts) override;
    // Nothing with -q: what was done is no news to one who asked for quiet.
    void note(std::string_view file, std::string_view words) override {
        if (!quiet_) say(file, {words});
    }
    // A text left open ends once the file has ended, however it ended.
    void ended() override;
    // Whether a text is left open.
    bool open() const { return open_; }

  private:
    const drv::program& p_;
    bool quiet_;
    bool open_ = false;
};

} // namespace host
