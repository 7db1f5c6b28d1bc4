#include "ending.h"

#include "fixedtext.h"
#include "quoting.h"
#include "sequence.h"
#include "songmarks.h"
#include "texts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#ifndef KST_FOR_DOS
#include <string>
#endif

namespace drv {

namespace {

namespace t = plat::texts;

// The words of each end, as data: pieces of text, and marks where the
// end's own names go, in the order tell puts them. One loop says them all,
// which costs the DOS program far less than a call of its own for each.
constexpr char marks[6] = {};
constexpr const char* target_ = &marks[0];
constexpr const char* reason_ = &marks[1];
constexpr const char* earlier_ = &marks[2];
constexpr const char* kept_ = &marks[3];
constexpr const char* left_as_ = &marks[4];
constexpr const char* noun_ = &marks[5];

// What the summary counts a file as.
enum class counted : std::uint8_t { converted, refused, taken, unwritten, kept };

// Held whole in the table, with no room for pieces a row lacks.
using pieces = std::initializer_list<const char*>;

struct words {
    fault what;
    std::uint8_t status; // the file's
    counted as;
    bool on_target; // said of the output, not of the input
    pieces said;
};
constexpr bool of_input = false, of_target = true;

// A name taken (the input's own, an earlier file's, one kept) is no fault
// of the input's: the summary counts those apart from the refused.
constexpr words table[] = {
    {fault::not_found, 1, counted::refused, of_input, {reason_}},
    {fault::is_folder, 1, counted::refused, of_input, {t::is_folder.data()}},
    {fault::no_name, 1, counted::refused, of_input, {t::no_name.data()}},
    {fault::is_itself,
     1,
     counted::taken,
     of_input,
     {t::output_name.data(), target_, t::is_itself.data()}},
    {fault::written_from,
     1,
     counted::taken,
     of_input,
     {t::output_name.data(), target_, t::written_from.data(), earlier_, t::unique_hint.data()}},
    {fault::refused, 1, counted::refused, of_input, {reason_}},
    {fault::kept, 1, counted::taken, of_input, {target_, kept_}},
    {fault::read_only, 1, counted::taken, of_input, {target_, t::read_only.data()}},
    {fault::not_written, 1, counted::unwritten, of_target, {reason_}},
    // Written all the same, and counted so: the status says what is left.
    {fault::old_left,
     1,
     counted::converted,
     of_target,
     {"it is written, but the old ", noun_, " could not be removed and is left as ", left_as_, " (",
      reason_, ")"}},
    {fault::other_case,
     1,
     counted::taken,
     of_input,
     {t::output_name.data(), target_, " is ", earlier_, " on a FAT disk, already there",
      t::unique_hint.data()}},
    // As cp -n: what the user asked for, said as the files written are.
    {fault::untouched, 0, counted::kept, of_input, {target_, " is there already, kept"}},
};

// Row i is fault i + 1's: a fault added, or moved, without its row fails
// here, not in words paired with the wrong end.
constexpr bool keyed() {
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (table[i].what != fault(i + 1)) return false;
    return std::size(table) == std::size_t(fault::untouched);
}
static_assert(keyed());

constexpr const words& row(fault f) {
    return table[std::size_t(f) - 1];
}

// What the output's reason may add: a user who sees room for one would not
// guess that both needed it.
constexpr pieces both = {"; replacing it needs room for the old and the new ", noun_, " at once"};
constexpr pieces left = {"; the old ", noun_, " is left as ", left_as_};

#ifndef KST_FOR_DOS
// A line on standard output: "<file>: " and the parts.
void say_out(plat::console& con, std::string_view file, std::span<const std::string_view> parts);
#endif

} // namespace

int tell(const program& p, plat::console& con, std::string_view input, std::string_view target,
         const ending& e) {
    if (e.what == fault::none) return 0;
    if (e.what == fault::not_found) con.text(t::not_found);
    const bool unwritten = e.what == fault::not_written;
    const words& w = row(e.what);
    const pieces* said[] = {&w.said, unwritten && e.both ? &both : nullptr,
                            unwritten && !e.left_as.empty() ? &left : nullptr};
#ifdef KST_FOR_DOS
    const std::string_view* named[] = {&target, &e.reason,  &e.earlier,
                                       &e.kept, &e.left_as, &p.noun};
#else
    // The names the words hold, as a line shows them; the file's own is
    // the console's to show.
    std::string q[4];
    std::string_view shown[4];
    const std::string_view* names[] = {&target, &e.earlier, &e.kept, &e.left_as};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        plat::shown_name(*names[i], [&](std::string_view s) { q[i] += s; });
        shown[i] = q[i];
    }
    const std::string_view* named[] = {&shown[0], &e.reason, &shown[1],
                                       &shown[2], &shown[3], &p.noun};
#endif
    static_assert(std::size(named) == std::size(marks));
    std::string_view parts[16];
    std::size_t n = 0;
    for (const pieces* s : said) {
        for (const char* c : s ? *s : pieces{}) {
            const auto m =
                reinterpret_cast<std::uintptr_t>(c) - reinterpret_cast<std::uintptr_t>(marks);
            parts[n++] = m < std::size(marks) ? *named[m] : std::string_view(c);
        }
    }
#ifndef KST_FOR_DOS
    // -n, the host's alone.
    if (w.as == counted::kept) {
        say_out(con, input, std::span(parts, n));
        return w.status;
    }
#endif
    con.say(w.on_target ? target : input, std::span(parts, n));
    return w.status;
}

namespace {

// The summary's line, built in place: a call of each piece costs the DOS
// program less than a text said for each.
// A console's text is a line whole, or the line is left open.
struct line {
    char c[300]; // two names of DOS's 128 characters, and words between
    std::size_t n = 0;
};

[[gnu::noinline]] void put(line& l, const char* s) {
    while (*s && l.n < sizeof l.c) l.c[l.n++] = *s++;
}

[[gnu::noinline]] void put(line& l, std::string_view s) {
    for (char ch : s)
        if (l.n < sizeof l.c) l.c[l.n++] = ch;
}

// A file's name on a line: DOS names hold no control bytes to quote.
void put_name(line& l, std::string_view s) {
#ifdef KST_FOR_DOS
    put(l, s);
#else
    plat::shown_name(s, [&](std::string_view p) { put(l, p); });
#endif
}

// ", " and the count and its words, or no ", " where first.
[[gnu::noinline]] void put(line& l, unsigned v, const char* what, bool first = false) {
    if (!first) put(l, ", ");
    std::array<char, 20> digits;
    put(l, plat::decimal(v, digits));
    put(l, what);
}

#ifndef KST_FOR_DOS
void say_out(plat::console& con, std::string_view file, std::span<const std::string_view> parts) {
    line l;
    put_name(l, file);
    put(l, ": ");
    for (const std::string_view& s : parts) put(l, s);
    put(l, "\n");
    con.text({l.c, l.n});
}
#endif

} // namespace

void say_written(plat::console& con, std::string_view input, std::string_view target, bool dry,
                 bool renamed, placed how) {
    if (!dry && !renamed && how == placed::written) return;
    line l;
    put_name(l, input);
    using std::string_view;
    put(l, how == placed::up_to_date ? string_view(": up to date as ")
           : how == placed::updated  ? (dry ? t::would_update : t::updated)
           : dry                     ? string_view(": would write ")
                                     : string_view(" -> "));
    put_name(l, target);
    put(l, "\n");
    con.text({l.c, l.n});
}

void tally::add(const ending& e, bool was_renamed, placed how) {
    ++files;
    switch (e.what == fault::none ? counted::converted : row(e.what).as) {
    case counted::converted:
        if (how != placed::written) {
            ++(how == placed::up_to_date ? up_to_date : updated);
            break;
        }
        ++converted;
        warned += e.warned;
        renamed += was_renamed;
        break;
    case counted::taken:
        ++taken;
        break;
    case counted::unwritten:
        ++unwritten;
        break;
    case counted::refused:
        ++refused;
        break;
    case counted::kept:
        ++kept;
    }
}

void summary(const program& p, plat::console& con, const tally& t, bool dry) {
    line l;
    put(l, p.name);
    put(l, ": ");
    put(l, t.files, t.files == 1 ? " file: " : " files: ", true);
    // After a break, what was not done is the news: "4 files: 1
    // interrupted, 3 not tried".
    const bool first = !t.converted && (t.interrupted || t.not_tried);
    if (!first) put(l, t.converted, dry ? " would be converted" : " converted", true);
    if (t.warned || t.renamed) put(l, " (");
    if (t.warned) put(l, t.warned, " with warnings", true);
    if (t.renamed) put(l, t.renamed, " renamed", !t.warned);
    if (t.warned || t.renamed) put(l, ")");
    bool lead = first; // the next count is the line's first
    auto count = [&](unsigned n, const char* what) {
        if (!n) return;
        put(l, n, what, lead);
        lead = false;
    };
    count(t.refused, " refused");
    count(t.unwritten, " not written");
    count(t.taken, t.taken == 1 ? " name taken" : " names taken");
    count(t.kept, " kept");
    count(t.up_to_date, " up to date");
    namespace x = plat::texts;
    count(t.updated, (dry ? x::would_be_updated : x::updated_count).data());
    count(t.interrupted, " interrupted");
    count(t.not_tried, " not tried");
    put(l, "\n");
    con.text({l.c, l.n});
}

} // namespace drv
