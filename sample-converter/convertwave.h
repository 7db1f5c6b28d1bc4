// One WAVE file into its .GUS sample, the same step on every build: the
// header looked at and what it says said, then the samples written and put
// in place, or the reason they were not.
// Freestanding.
#pragma once

#include "output.h"
#include "pairrule.h"
#include "wavedecode.h"
#include "wavemsg.h"
#include "waveprobe.h"

#include <cstdint>

namespace pcm {

inline constexpr char banner[] =
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample\n";

// Converts the WAVE file in into out; with raw, the bytes from offset 44
// on, whatever the header says. A refusal's words are in words. With
// banner_said, the banner is said before the first file converted of a
// call alone; without it, for each.
inline plat::outcome convert_wave(plat::source& in, plat::output& out, plat::voice& v, bool raw,
                                  wave_line& words, bool* banner_said = nullptr) {
    auto say = [&words](const auto& what) {
        words.clear();
        describe(what, words);
        return words.view();
    };
    // The notes of a dry run tell what would be done.
    auto tell_of = [&words, &v](const wave_note& n) {
        words.clear();
        describe(n, words, v.dry());
        return words.view();
    };
    // A header read that comes back short: the file lost bytes since it
    // was opened.
    stop cut;
    auto read = [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
        if (!in.read_all(at, plat::bytes(to, n)) && !cut) cut = {stop::short_read, at};
    };
    // What the file is comes first: a gzip file is no short WAVE file.
    wave_look look;
    if (!raw)
        look = pcm::look(in.size(), read);
    else if (in.size() >= header_size)
        look.notes = probe(in.size(), read);
    if (cut) return {plat::ended::refused, say(cut)};
    if (look.how == wave_look::refuse) {
        words.clear();
        describe(look, words, v.file());
        return {plat::ended::refused, words.view()};
    }
    if (in.size() < header_size)
        return {plat::ended::refused, say(stop{stop::too_short, in.size()})};
    // Warnings before the output is begun; notes of what was done once it
    // is in place.
    auto tell = [&](bool notes) {
        for (const auto& w : look.notes)
            if (is_warning(w.code) != notes)
                (v.*(notes ? &plat::voice::note : &plat::voice::warning))(tell_of(w));
    };
    tell(false);

    if (!out.begin()) return {plat::ended::not_begun, {}};
    if (!banner_said || !*banner_said) v.text(banner);
    if (banner_said) *banner_said = true;
    v.text("converting...\n");
    if (const stop s =
            look.how == wave_look::decode ? decode(in, out.out(), look.form) : run(in, out.out())) {
        out.abandon();
        return {plat::ended::refused, say(s)};
    }
    if (!out.commit()) return {plat::ended::not_committed, {}};
    tell(true);
    return {};
}

} // namespace pcm
