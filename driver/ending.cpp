#include "ending.h"

#include "fixedtext.h"
#include "sequence.h"
#include "texts.h"

namespace drv {

namespace {

namespace t = plat::texts;

// The words of each end, as data: pieces of text, and marks where the
// end's own names go. One loop says them all, which costs the DOS program
// far less than a call of its own for each.
constexpr char marks[4] = {};
constexpr const char* target_ = &marks[0];
constexpr const char* reason_ = &marks[1];
constexpr const char* other_ = &marks[2];
constexpr const char* noun_ = &marks[3];

struct words {
    bool on_target; // said of the output, not of the input
    const char* pieces[7];
};

// In the order of fault, from not_found on.
constexpr words table[] = {
    {false, {reason_}},
    {false, {t::is_folder.data()}},
    {false, {t::no_name.data()}},
    {false, {t::output_name.data(), target_, t::is_itself.data()}},
    {false,
     {t::output_name.data(), target_, t::written_from.data(), other_, t::unique_hint.data()}},
    {false, {reason_}},
    {false, {target_, other_}},
    {false, {target_, t::read_only.data()}},
    {true, {reason_}},
    {true,
     {"it is written, but the old ", noun_, " could not be removed and is left as ", other_, " (",
      reason_, ")"}},
};
static_assert(sizeof table / sizeof table[0] == std::size_t(fault::old_left));

// What the output's reason may add: a user who sees room for one would not
// guess that both needed it.
constexpr words both = {true,
                        {"; replacing it needs room for the old and the new ", noun_, " at once"}};
constexpr words left = {true, {"; the old ", noun_, " is left as ", other_}};

} // namespace

int tell(const program& p, console& con, std::string_view input, std::string_view target,
         const ending& e) {
    if (e.what == fault::none) return 0;
    if (e.what == fault::not_found) con.text(t::not_found);
    const bool written = e.what == fault::not_written;
    const words* said[] = {&table[int(e.what) - 1], written && e.both ? &both : nullptr,
                           written && !e.other.empty() ? &left : nullptr};
    std::string_view parts[16];
    std::size_t n = 0;
    for (const words* w : said) {
        for (int i = 0; w && i < 7 && w->pieces[i]; ++i) {
            const char* s = w->pieces[i];
            parts[n++] = s == target_   ? target
                         : s == reason_ ? e.reason
                         : s == other_  ? e.other
                         : s == noun_   ? p.noun
                                        : std::string_view(s);
        }
    }
    con.say(table[int(e.what) - 1].on_target ? target : input, std::span(parts, n));
    return 1;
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

// ", " and the count and its words, or no ", " where first.
[[gnu::noinline]] void put(line& l, unsigned v, const char* what, bool first = false) {
    if (!first) put(l, ", ");
    std::array<char, 20> digits;
    put(l, plat::decimal(v, digits));
    put(l, what);
}

} // namespace

void say_written(console& con, std::string_view input, std::string_view target, bool dry,
                 bool renamed) {
    if (!dry && !renamed) return;
    line l;
    put(l, input);
    put(l, dry ? ": would write " : " -> ");
    put(l, target);
    put(l, "\n");
    con.text({l.c, l.n});
}

void tally::add(const ending& e, bool was_renamed) {
    ++files;
    switch (e.what) {
    case fault::none:
    case fault::old_left:
        ++converted;
        warned += e.warned;
        renamed += was_renamed;
        break;
    case fault::is_itself:
    case fault::written_from:
    case fault::kept:
    case fault::read_only:
        ++taken;
        break;
    case fault::not_written:
        ++unwritten;
        break;
    default:
        ++refused;
    }
}

void summary(const program& p, console& con, const tally& t, bool dry) {
    line l;
    put(l, p.name);
    put(l, ": ");
    put(l, t.files, " files: ", true);
    put(l, t.converted, dry ? " would be converted" : " converted", true);
    if (t.warned || t.renamed) put(l, " (");
    if (t.warned) put(l, t.warned, " with warnings", true);
    if (t.renamed) put(l, t.renamed, " renamed", !t.warned);
    if (t.warned || t.renamed) put(l, ")");
    if (t.refused) put(l, t.refused, " refused");
    if (t.unwritten) put(l, t.unwritten, " not written");
    if (t.taken) put(l, t.taken, t.taken == 1 ? " name taken" : " names taken");
    put(l, "\n");
    con.text({l.c, l.n});
}

} // namespace drv
