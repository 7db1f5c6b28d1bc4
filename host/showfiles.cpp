#include "showfiles.h"

#include "console.h"
#include "errors.h"
#include "hostconsole.h"
#include "posfile.h"
#include "quoting.h"
#include "sequence.h"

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
    bool open(std::string_view input, drv::ending& e) {
        in_.reset();
        try {
            in_.emplace(std::string(input));
            return true;
        } catch (...) {
            e = caught_here();
        }
        return false;
    }
    int show(drv::show_fn s, plat::console& con, std::string_view input, drv::given g,
             drv::ending& e) {
        try {
            return s(*in_, con, input, g);
        } catch (...) {
            e = caught_here();
        }
        return failed;
    }
    void close() { in_.reset(); }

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

// The files named, each one's text put once it is shown: several JSON
// documents as the items of one array, a file not shown as its name and
// why. A text that cannot be written ends the call.
class shown_list {
  public:
    shown_list(const drv::program& p, const command_line& cl, held_console& con)
        : p_(p), files_(cl.files), con_(con),
          document_(p.document && drv::has(p, cl.given, p.document)),
          array_(document_ && cl.files.size() > 1) {}
    bool array() const { return array_; }
    int count() { return static_cast<int>(files_.size()); }
    std::string_view name(int i) { return files_[static_cast<std::size_t>(i)]; }
    bool go_on(int i, int st) {
        std::string item = std::move(con_.out);
        con_.out.clear();
        if (document_ && st != ok) item = refused_document(name(i), con_.reason);
        con_.reason.clear();
        if (array_) {
            item.pop_back(); // the document's last newline: the comma comes first
            item += i + 1 < count() ? ",\n" : "\n]\n";
        } else if (st != ok && !document_) {
            return true;
        }
        return put(p_, item);
    }

  private:
    const drv::program& p_;
    const std::vector<std::string>& files_;
    held_console& con_;
    bool document_, array_;
};

static_assert(drv::shown_files<shown_file> && drv::file_list<shown_list>);

} // namespace

int show_each(const drv::program& p, const command_line& cl) {
    if (p.apart[0] && drv::has(p, cl.given, p.apart[0]) && drv::has(p, cl.given, p.apart[1]))
        return wrong(p, std::string("--") + p.apart[0] + " and --" + p.apart[1] +
                            " do not go together");
    held_console con(p);
    shown_list l(p, cl, con);
    // One file keeps its single JSON document, which scripts read.
    if (l.array() && !put(p, "[\n")) return failed;
    shown_file f;
    drv::nothing_written rec;
    return drv::each_file(p, f, rec, con, l, cl.given);
}

} // namespace host
