// What the WAVE look found, in the user's words: what was converted, what
// may come out wrong, and why a file is refused. One table for every
// build, written into a fixed line, so that the DOS program says exactly
// what the others do.
#pragma once

#include "fixedtext.h"
#include "packedfmt.h"
#include "texts.h"
#include "waveprobe.h"
#include "wavestop.h"

#include <cstdint>
#include <string_view>

namespace pcm {

using wave_line = plat::fixed_text<400>;

// The option as the system's users type it.
#ifdef KST_FOR_DOS
inline constexpr std::string_view raw_option = "/RAW";
#else
inline constexpr std::string_view raw_option = "--raw";
#endif

namespace detail {
// "8-bit stereo", "32-bit float 6-channel", "8-bit mu-law mono".
inline void form(wave_line& l, std::uint64_t bits, encoding e, std::uint64_t channels) {
    // Integer samples get no word of their own, so a plain 16-bit stereo file reads "16-bit
    // stereo".
    l << bits << "-bit ";
    if (e == encoding::floating) l << "float ";
    if (e == encoding::mulaw) l << "mu-law ";
    if (e == encoding::alaw) l << "A-law ";
    if (channels == 1)
        l << "mono";
    else if (channels == 2)
        l << "stereo";
    else
        l << channels << "-channel";
}

// "is converted", or in a dry run, which writes nothing, "would be
// converted".
inline wave_line& done(wave_line& l, bool dry, const char* was = "converted", const char* is = "") {
    if (dry) return l << "would be " << was;
    return l << is << was;
}

// "22050 Hz, ": what the .GUS file does not keep.
inline wave_line& rate(wave_line& l, const wave_note& w) {
    return l << w.rate << " Hz, ";
}

// "4 bytes, but 1 follows its header"
inline void follow(wave_line& l, std::uint64_t size, std::uint64_t room) {
    // The noun goes with size and the verb with room, so each number picks its own singular or
    // plural.
    l << plat::counted{size, " byte", " bytes"} << ", but " << room
      << (room == 1 ? " follows" : " follow") << " its header";
}
} // namespace detail

// With dry, of a dry run: what would be done.
inline void describe(const wave_note& w, wave_line& l, bool dry = false) {
    using detail::done;
    switch (w.code) {
    case wave_warning::not_wave:
        done(l << "not a WAVE file (no RIFF/WAVE tags); ", dry)
            << " all the same, as if its first " << wav::header_size << " bytes were a WAVE header";
        return;
    case wave_warning::no_data:
        done(l << "it has no data chunk; everything from offset " << wav::header_size << " on ",
             dry, "converted", "is ")
            << " as samples";
        return;
    case wave_warning::no_format:
        l << "it has no fmt chunk before its data, so its sample format is unknown";
        return;
    case wave_warning::converted:
        detail::form(done(detail::rate(l, w), dry) << " from ", w.value & 0xFF,
                     static_cast<encoding>(w.value >> 8), w.other);
        l << " to 16-bit mono";
        return;
    case wave_warning::data_only:
        detail::rate(l, w) << (dry ? "would convert" : "converted") << " its data chunk alone, the "
                           << plat::counted{w.other, " byte", " bytes"} << " from offset "
                           << w.value;
        return;
    case wave_warning::rate:
        if (w.other != 0)
            l << "its header gives " << w.rate << " Hz";
        else
            done(detail::rate(l, w) << "16-bit mono: ", dry) << " as it stands";
        return;
    case wave_warning::data_size:
        if (w.value == 0)
            l << "its data chunk's size is 0, as a writer that streams leaves it";
        else
            detail::follow(l << "its data chunk claims ", w.value, w.other);
        done(l << "; ", dry) << " up to the file's end";
        return;
    case wave_warning::part_frame:
        l << "its data ends with " << plat::counted{w.value, " byte", " bytes"}
          << (w.value == 1 ? " that makes no whole sample; it "
                           : " that make no whole sample; they ");
        done(l, dry, "left out", w.value == 1 ? "is " : "are ");
        return;
    // What --raw warns of: the bytes are taken from offset 44 as they are.
    case wave_warning::data_at:
        l << "its sample data starts at offset " << w.value << ", not " << wav::header_size
          << (dry ? ", so the output would also hold" : ", so the output also holds")
          << " header bytes; without " << raw_option << " only its samples are converted";
        return;
    case wave_warning::not_pcm:
        l << "its samples are not integer PCM (format tag " << w.value;
        if (w.value == format_extensible) l << ", subformat " << w.other;
        done(l << "); ", dry) << " all the same";
        return;
    case wave_warning::not_16_bit:
        l << "its samples are " << w.value
          << "-bit, and the tracker takes every two bytes as one 16-bit sample, so they come "
             "out as noise; without "
          << raw_option << " they are converted to 16-bit";
        return;
    case wave_warning::channels:
        l << "it has " << w.value << " channels, whose samples alternate in the output; without "
          << raw_option << " they are mixed to mono";
        return;
    case wave_warning::trailing:
        detail::follow(l << "its data chunk holds ", w.value, w.other);
        done(l << "; the rest (other chunks) ", dry, "converted", "is ") << " as samples too";
        return;
    }
}

// Why look() refused the file, named file where the words name it.
inline void describe(const wave_look& w, wave_line& l, std::string_view file = {}) {
    switch (w.refusal) {
    case wave_refusal::other_kind:
        kind::tell(l, {static_cast<int>(w.value)}, kind::tool::pcmprep, file);
        return;
    case wave_refusal::not_wave:
        l << "not a RIFF WAVE file; " << raw_option << " converts its bytes from offset "
          << wav::header_size << " on all the same";
        return;
    case wave_refusal::packed:
        l << plat::texts::it_is << packed::magics[w.value].name << plat::texts::unpack_first;
        return;
    case wave_refusal::compressed: {
        const char* name = w.value == 0x0002   ? "MS ADPCM"
                           : w.value == 0x0011 ? "IMA ADPCM"
                           : w.value == 0x0031 ? "GSM 6.10"
                           : w.value == 0x0055 ? "MP3"
                           : w.value == 0x0050 ? "MPEG audio"
                                               : nullptr;
        if (name)
            l << "it holds " << name;
        else
            l << "it holds samples of format tag " << w.value;
        break;
    }
    case wave_refusal::unsupported:
        l << "it holds " << w.other << "-bit samples of format tag " << w.value
          << ", a form not converted";
        break;
    case wave_refusal::no_channels:
        l << "its fmt chunk gives it no channels";
        return;
    case wave_refusal::many_channels:
        l << "it has " << w.value << " channels, and at most " << std::uint32_t{max_channels}
          << " are converted";
        return;
    case wave_refusal::none:
        return;
    }
    l << "; convert it to PCM first (sox IN -e signed-integer OUT.wav)";
}

// Why a conversion stopped: the file is too short for its header, or it
// changed while it was read (the size seen at the start was checked).
inline void describe(const stop& s, wave_line& l) {
    // at means two things: here the file's length, below the offset where reading failed.
    if (s.what == stop::too_short) {
        l << "too short for a WAVE file (" << plat::counted{s.at, " byte", " bytes"}
          << ", the header alone takes " << wav::header_size << ")";
    } else {
        // From decode() the offset is the start of the block that could not be read whole, so the
        // first missing byte may lie further on.
        l << plat::texts::read_short << s.at << plat::texts::may_have_changed;
    }
}

} // namespace pcm
