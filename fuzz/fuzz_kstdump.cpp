// Arbitrary bytes as a module through kstdump's views, in memory: the walk
// refuses it for the reason the model of a well-formed module gives
// (wellformed.h), or accepts what the model does, and the report, the grid and the JSON document
// show it whole. Each
// piece they write is one or more whole lines, as the DOS console needs,
// and none was cut short by its fixed buffer; the grid reads every track
// the walk found. A list of orders wraps at 79 columns, each wrapped line
// ending in a comma, and loses none of its numbers.
#include "console.h"
#include "json.h"
#include "kstwalk.h"
#include "memfile.h"
#include "view.h"
#include "wellformed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_kstdump: %s\n", what.c_str());
    std::abort();
}

class checked_console final : public plat::console {
  public:
    using plat::console::say;
    void text(std::string_view s) override {
        if (s.empty() || s.back() != '\n')
            finding("a piece that is no whole line: " + std::string(s));
        lines += static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
        for (std::size_t at = 0; at < s.size();) {
            const std::size_t end = s.find('\n', at);
            const std::string_view line = s.substr(at, end - at);
            // Only a list goes on after a comma: a title or a sample name
            // may end in one too (" ," is a title).
            const bool listed = in_list || line.starts_with("orders    ") ||
                                (line.starts_with("pattern ") &&
                                 line.find(" (played at order ") != std::string_view::npos);
            in_list = lists && listed && !line.empty() && line.back() == ',';
            if (in_list) {
                ++wraps;
                if (line.size() > 79) finding("a wrapped line of " + std::to_string(line.size()));
            }
            if (keep) said.emplace_back(line);
            at = end + 1;
        }
    }
    void say(std::string_view, std::span<const std::string_view>) override {
        finding("the views said something on standard error");
    }
    std::size_t lines = 0;
    std::size_t wraps = 0; // lines that a list goes on after
    bool lists = true;     // false for the JSON document, whose lines end in commas
    bool in_list = false;  // the last line ended a list's line with a comma
    bool keep = true;      // the lines themselves kept in said
    std::vector<std::string> said;
};

// The instrument table's rows after its heading: each names its sample, or
// a run "6 to 31" of rows shown as one, in turn from 1 to 31. How many.
std::size_t instrument_rows(const std::vector<std::string>& said) {
    auto at = std::find(said.begin(), said.end(), "instruments");
    if (at == said.end() || ++at == said.end()) finding("a report without its instruments");
    std::size_t rows = 0;
    int next = 1;
    while (next <= kst::samples) {
        if (++at == said.end()) finding("instruments end at sample " + std::to_string(next));
        int first = 0, last = 0;
        char to[4] = {};
        const int got = std::sscanf(at->c_str(), "%d %3s %d", &first, to, &last);
        if (got < 1 || first != next)
            finding("sample " + std::to_string(next) + " shown as \"" + *at + "\"");
        // A row's last column is a number: a sample named "to" is no run.
        if (got < 3 || std::string_view(to) != "to" || !at->ends_with("  empty")) last = first;
        if (last < first || last > kst::samples) finding("a run of rows \"" + *at + "\"");
        next = last + 1;
        ++rows;
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plat::mem_source src(plat::cbytes(data, size), "fuzz.KST");
    kst::layout_of m;
    kst::problem_at why;
    const bool walked = kst::walk_module(src, m, why);
    if (const std::string e = wellformed::held_to(data, size, walked, why); !e.empty()) finding(e);
    if (!walked) return 0;
    checked_console con;
    kstdump::report(m, "fuzz.KST", con);
    // The header, the instruments' rows (a run of unused ones is one), 4
    // banks and the track area.
    constexpr std::size_t report_lines = 7 + 3 + 2 + 4 + 1 + 3 + 1;
    if (con.lines != report_lines + instrument_rows(con.said) + con.wraps)
        finding("a report of " + std::to_string(con.lines) + " lines");
    con.lines = con.wraps = 0;
    con.keep = false;
    if (!kstdump::patterns(src, m, con, why)) finding("a walked module's track unread");
    if (con.lines != static_cast<std::size_t>(m.patterns()) * (3 + kst::rows) + con.wraps)
        finding("a grid of " + std::to_string(con.lines) + " lines");
    con.lines = 0;
    con.lists = false;
    if (!kstdump::json(src, m, "song.KST", con, why))
        finding("a walked module's track unread in JSON");
    // The file's name, the facts, 31 instruments, the memory, the track area
    // and sample data, and two lines for each track: its events, and the
    // same as a MOD holds them.
    constexpr std::size_t facts = 1 + 6 + 2 + 31 + 1 + 1 + 1 + 1 + 1 + 2;
    if (con.lines != facts + static_cast<std::size_t>(2 * kst::channels * m.patterns()))
        finding("a document of " + std::to_string(con.lines) + " lines");
    return 0;
}
