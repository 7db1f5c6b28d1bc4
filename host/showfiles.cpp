#include "showfiles.h"

#include "console.h"
#include "errors.h"
#include "hostconsole.h"
#include "posfile.h"
#include "quoting.h"
#include "sequence.h"
#include "unpack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>

namespace host {

namespace {

// A file's text, held until the file is shown whole; its lines on standard
// error at once, the last said of the file kept as the reason a document
// gives for it.
class held_console final : public plat::console {
  public:
    explicit held_console(const drv::program& p) : p_(p) {}
    using plat::console::say;
    void text(std::string_view s) override { out.append(s); }
    void say(std::string_view file, std::span<const std::string_view> parts) override {
        std::string line = shown(file);
        if (!file.empty()) {
            line += ": ";
            reason.clear();
            for (std::string_view s : parts) reason += s;
        }
        for (std::string_view s : parts) line += s;
        host::say(p_, line);
    }
    std::string out, reason;

  private:
    const drv::program& p_;
};

// The input, and what its reads throw kept as the file's end.
class shown_file {
  public:
    // The input the next open is of.
    void take(const input* in) { taken_ = in; }
    bool open(std::string_view input, drv::ending& e) {
        in_.reset();
        mem_.reset();
        if (taken_ && !taken_->refused.empty()) {
            e = {drv::fault::refused, taken_->refused};
            return false;
        }
        if (taken_ && taken_->whole) {
            src_ = &mem_.emplace(taken_->bytes);
            return true;
        }
        try {
            src_ = &in_.emplace(std::string(input));
            return true;
        } catch (...) {
            e = caught_here();
        }
        return false;
    }
    int show(drv::show_fn s, plat::console& con, std::string_view input, drv::given g,
             drv::ending& e) {
        try {
            return s(*src_, con, input, g);
        } catch (...) {
            e = caught_here();
        }
        return failed;
    }
    void close() {
        in_.reset();
        mem_.reset();
    }

  private:
    // Inside a catch block: the reason alone, without the "File not found"
    // a converter says, as nothing was to be converted.
    drv::ending caught_here() {
        try {
            throw;
        } catch (const refused& x) {
            reason_ = x.what();
        } catch (const std::system_error& x) {
            if (x.code() == std::errc::is_a_directory) return {drv::fault::is_folder};
            reason_ = x.code().message();
        } catch (const std::bad_alloc&) {
            reason_ = "out of memory";
        }
        return {drv::fault::refused, reason_};
    }
    std::optional<file_source> in_;
    std::optional<memory_source> mem_;
    plat::source* src_ = nullptr;
    const input* taken_ = nullptr;
    std::string reason_;
};

bool put(const drv::program& p, const std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    say(p, std::string("cannot write the output: ") + std::strerror(errno));
    return false;
}

// A file that was not shown, as a document: its name and why, so that a
// script reading the documents learns of it too.
std::string refused_document(std::string_view file, std::string_view reason) {
    std::string d = "{\"file\": ";
    const auto add = [&](std::string_view s) { d += s; };
    plat::json_string(file, add);
    d += ", \"error\": ";
    plat::json_string(reason, add);
    return d + "}\n";
}

// Each input's text put once it is shown: several JSON documents as the
// items of one array, a file not shown as its name and why. An array's
// item is put once the next is shown, or the last, with what follows it.
class shown_list {
  public:
    shown_list(const drv::program& p, const command_line& cl, held_console& con)
        : p_(p), con_(con), document_(p.document && drv::has(p, cl.given, p.document)),
          many_(cl.files.size() > 1) {}
    // Before the first input's turn: whether the documents make an array,
    // as more than one file named or an archive's members do.
    bool begin(const input& first) {
        array_ = document_ && (many_ || first.member);
        return !array_ || put(p_, "[\n");
    }
    // After input file has ended with status st: whether the next goes on.
    bool go_on(std::string_view file, int st) {
        std::string item = std::move(con_.out);
        con_.out.clear();
        if (document_ && st != ok) item = refused_document(file, con_.reason);
        con_.reason.clear();
        if (array_) {
            item.pop_back(); // the document's last newline: the comma comes first
            const bool first = held_.empty();
            std::string before = std::move(held_);
            held_ = std::move(item);
            return first || put(p_, before + ",\n");
        }
        if (st != ok && !document_) return true;
        return put(p_, item);
    }
    // After the last.
    bool end() { return !array_ || held_.empty() || put(p_, held_ + "\n]\n"); }

  private:
    const drv::program& p_;
    held_console& con_;
    bool document_, many_, array_ = false;
    std::string held_;
};

static_assert(drv::shown_files<shown_file>);

} // namespace

int show_each(const drv::program& p, const command_line& cl) {
    if (p.apart[0] && drv::has(p, cl.given, p.apart[0]) && drv::has(p, cl.given, p.apart[1]))
        return wrong(p, std::string("--") + p.apart[0] + " and --" + p.apart[1] +
                            " do not go together");
    held_console con(p);
    shown_list l(p, cl, con);
    shown_file f;
    drv::nothing_written rec;
    inputs ins(p, cl);
    input in;
    int st = ok;
    bool first = true;
    while (ins.next(in)) {
        if (!in.note.empty()) {
            say(p, shown(in.name) + ": " + in.note);
            continue;
        }
        // One file keeps its single JSON document, which scripts read.
        if (first && !l.begin(in)) return failed;
        first = false;
        f.take(&in);
        const int r = drv::run_file(p, f, rec, con, in.name, cl.given);
        if (r != ok) st = failed;
        if (!l.go_on(in.name, r)) return failed;
    }
    return l.end() ? st : failed;
}

} // namespace host
