#include "hostconsole.h"

#include "quoting.h"
#include "stream.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace host {

namespace {

bool quiet = false;
// Where this thread's texts go while its file's messages are held back.
thread_local held* holding = nullptr;

// Progress is shown as it happens only to a person: to a file or a pipe
// the texts go in large writes, not two system calls a file.
bool to_terminal() {
    static const bool t = stdout_is_terminal();
    return t;
}

} // namespace

void no_texts() {
    quiet = true;
}

bool texts_to_terminal() {
    return to_terminal() && !holding;
}

void out(std::string_view text) {
    if (quiet || text.empty()) return;
    if (holding)
        holding->add(false, text);
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string shown(std::string_view name) {
    std::string s;
    plat::shown_name(name, [&](std::string_view part) { s += part; });
    return s;
}

void say(const drv::program& p, const std::string& line) {
    const std::string l = std::string(p.name) + ": " + line.c_str() + "\n";
    if (holding) return holding->add(true, l);
    // What was printed comes before the reason, as it happened.
    std::fflush(stdout);
    std::fputs(l.c_str(), stderr);
}

void held::add(bool to_stderr, std::string_view text) {
    text_ += text;
    if (!parts_.empty() && parts_.back().second == to_stderr)
        parts_.back().first = text_.size();
    else
        parts_.emplace_back(text_.size(), to_stderr);
}

void held::write() {
    std::size_t from = 0;
    for (const auto& [end, to_stderr] : parts_) {
        if (to_stderr) std::fflush(stdout);
        std::fwrite(text_.data() + from, 1, end - from, to_stderr ? stderr : stdout);
        from = end;
    }
    if (to_terminal()) std::fflush(stdout);
    text_.clear();
    parts_.clear();
}

void held::cut(std::size_t size) {
    text_.resize(size);
    while (!parts_.empty()) {
        const std::size_t start = parts_.size() > 1 ? parts_[parts_.size() - 2].first : 0;
        if (start < size) {
            parts_.back().first = std::min(parts_.back().first, size);
            break;
        }
        parts_.pop_back();
    }
}

held* hold(held* h) {
    return std::exchange(holding, h);
}

void host_console::text(std::string_view s) {
    out(s);
    open_ = !s.empty() && s.back() != '\n';
    if (open_ && texts_to_terminal()) std::fflush(stdout);
}

void host_console::say(std::string_view file, std::span<const std::string_view> parts) {
    std::string line = shown(file);
    if (!file.empty()) line += ": ";
    for (std::string_view s : parts) line += s;
    host::say(p_, line);
}

void host_console::ended() {
    if (!open_) return;
    open_ = false;
    out("\n");
    if (texts_to_terminal()) std::fflush(stdout);
}

} // namespace host
