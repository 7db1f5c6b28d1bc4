// kstdump's host entry point: the modules named, each shown in turn by the
// program's show; several JSON documents make one array.
#include "cli.h"
#include "console.h"
#include "posfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const drv::program& prog = drv::this_program;

// A file's report, held until it is complete: a module that turns out
// malformed shows nothing.
class text_console final : public drv::console {
  public:
    using drv::console::say;
    void text(std::string_view s) override { out.append(s); }
    void say(std::string_view file, std::span<const std::string_view> parts) override {
        std::string line(file);
        if (!file.empty()) line += ": ";
        for (std::string_view p : parts) line += p;
        plat::say(prog, line);
    }
    std::string out;
};

bool put(const std::string& out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    plat::say(prog, std::string("cannot write the output: ") + std::strerror(errno));
    return false;
}

// One module's text, or nothing with the reason on stderr.
std::optional<std::string> show(const std::string& file, drv::given g) {
    std::optional<std::string> out;
    plat::guard(prog, file, [&] {
        plat::file_source f(file);
        text_console con;
        if (prog.show(f, con, file, g) == 0) out = std::move(con.out);
        return plat::ok;
    });
    return out;
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    const bool json = drv::has(prog, cl.given, "json");
    if (json && drv::has(prog, cl.given, "patterns"))
        return plat::wrong(prog, "--patterns and --json do not go together");
    const std::vector<std::string>& files = cl.files;

    // One module keeps its single JSON document, which scripts read; several
    // make one array, in the order named, null where a module was not read.
    const bool array = json && files.size() > 1;
    int st = plat::ok;
    if (array && !put("[\n")) return plat::failed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<std::string> out = show(files[i], cl.given);
        if (!out) st = plat::failed;
        if (array) {
            std::string item = out.value_or("null\n");
            item.pop_back(); // the document's last newline: the comma comes first
            if (!put(item + (i + 1 < files.size() ? ",\n" : "\n]\n"))) return plat::failed;
        } else if (out && !put(*out)) {
            return plat::failed;
        }
    }
    return st;
}
