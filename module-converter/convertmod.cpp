#include "convertmod.h"

#include "modread.h"
#include "modwrite.h"

#include <new>

namespace kst {

namespace {

KST_ONE_COPY std::string_view words(conversion& c, const problem& p) {
    c.words.clear();
    describe(p, c.s, c.words);
    return c.words.view();
}

// The warnings found, or the notes.
KST_ONE_COPY void say(conversion& c, plat::voice& v, bool notes) {
    for (int i = 0; i < c.s.rep.count; ++i) {
        const problem& p = c.s.rep.warnings[i];
        if (is_note(p.what) == notes)
            (v.*(notes ? &plat::voice::note : &plat::voice::warning))(words(c, p));
    }
}

} // namespace

plat::outcome convert_mod(plat::source& mod, conversion& c, plat::output& out, plat::voice& v,
                          bool retune) {
    // In place: the song is too large for the DOS stack to hold a second.
    new (&c.s) song{};
    c.s.retune = retune;
    const bool ok = read_mod(mod, c.s);
    // Every warning found, also before a refusal: the user sees the whole
    // story. Notes say what was done, so only once it is done.
    say(c, v, false);
    if (!ok) return {plat::ended::refused, words(c, c.s.rep.refusal)};

    if (!out.begin()) return {plat::ended::not_begun, {}};
    v.text("converting... please wait !");
    if (!write_module(c.s, mod, out.out())) {
        out.abandon();
        return {plat::ended::refused, words(c, c.s.rep.refusal)};
    }
    if (!out.commit()) return {plat::ended::not_committed, {}};
    say(c, v, true);
    return {};
}

} // namespace kst
