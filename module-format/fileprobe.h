// What a file is, by its first bytes, for every program to refuse a file
// of another kind by its name and the program that takes it: a music
// folder holds MP3s, pictures and notes beside its MODs, and PCMPREP *.*
// meets them all. One row per format, asked in order; no I/O; freestanding.
#pragma once

#include "byteorder.h"
#include "kstfmt.h"
#include "modfmt.h"
#include "packedfmt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kind {

using u8 = std::uint8_t;

// Who makes something of such a file.
enum class taker : u8 {
    none,    // nothing here: "it is a PDF file, not a MOD"
    sox,     // audio that sox turns into a WAVE
    pcmprep, // a WAVE
    kstconv, // a MOD
    kst2mod, // a Kestro module
    unpack,  // a packer's: unpack it first
};

// How a row knows its format, beyond bytes at an offset.
enum class test : u8 {
    magic,   // one of the row's magics
    mod_tag, // a tag at 1080 that names a MOD's channels
    packed,  // an entry of packed::magics
    f669,    // the signature and counts of a 669 song's header
    mz,      // "MZ" and a page count an MZ header can hold
    mpeg,    // an MPEG audio frame's header
    text,    // printable ASCII and line ends alone
};

struct magic {
    u8 at;   // offset of the bytes
    u8 size; // how many; a '?' among them stands for any byte; 0 ends the list
    const char* bytes;
};

struct row {
    const char* name; // "it is <name>"
    taker by;
    // Asked only after a program's own reading of songs without a tag: two
    // bytes, or text alone, are too easily a 15-sample song's title.
    bool weak;
    test how;
    magic m[4];
};

inline constexpr row rows[] = {
    // A MOD's tag first: its title or first sample name may read like
    // another format's signature (the fuzzer made an "Extended Module: "
    // tagged M.K.).
    {"a MOD", taker::kstconv, false, test::mod_tag, {}},
    {nullptr, taker::unpack, false, test::packed, {}},
    {"a Kestro module", taker::kst2mod, false, test::magic, {{0, kst::magic_size, kst::magic}}},
    {"an MP3 file", taker::sox, false, test::magic, {{0, 3, "ID3"}}},
    {"a FLAC file", taker::sox, false, test::magic, {{0, 4, "fLaC"}}},
    {"an Ogg file", taker::sox, false, test::magic, {{0, 4, "OggS"}}},
    {"a WAVE file", taker::pcmprep, false, test::magic, {{0, 12, "RIFF????WAVE"}}},
    {"a MIDI file", taker::none, false, test::magic, {{0, 12, "RIFF????RMID"}, {0, 4, "MThd"}}},
    {"an AVI video", taker::none, false, test::magic, {{0, 12, "RIFF????AVI "}}},
    {"a RIFF file", taker::none, false, test::magic, {{0, 4, "RIFF"}}},
    {"an AIFF file",
     taker::sox,
     false,
     test::magic,
     {{0, 12, "FORM????AIFF"}, {0, 12, "FORM????AIFC"}}},
    {"an 8SVX sample", taker::sox, false, test::magic, {{0, 12, "FORM????8SVX"}}},
    {"an IFF file", taker::none, false, test::magic, {{0, 4, "FORM"}}},
    {"a PDF file", taker::none, false, test::magic, {{0, 5, "%PDF-"}}},
    {"a JPEG image", taker::none, false, test::magic, {{0, 3, "\xFF\xD8\xFF"}}},
    {"a PNG image", taker::none, false, test::magic, {{0, 8, "\x89PNG\r\n\x1A\n"}}},
    {"a GIF image", taker::none, false, test::magic, {{0, 6, "GIF87a"}, {0, 6, "GIF89a"}}},
    {"an ELF program",
     taker::none,
     false,
     test::magic,
     {{0, 4,
       "\x7F"
       "ELF"}}},
    {"an XM module", taker::none, false, test::magic, {{0, 17, "Extended Module: "}}},
    {"an S3M module", taker::none, false, test::magic, {{44, 4, "SCRM"}}},
    {"an IT module", taker::none, false, test::magic, {{0, 4, "IMPM"}}},
    {"an MTM module", taker::none, false, test::magic, {{0, 3, "MTM"}}},
    {"an Oktalyzer module", taker::none, false, test::magic, {{0, 8, "OKTASONG"}}},
    {"a MED module",
     taker::none,
     false,
     test::magic,
     {{0, 4, "MMD0"}, {0, 4, "MMD1"}, {0, 4, "MMD2"}, {0, 4, "MMD3"}}},
    {"an STM module", taker::none, false, test::magic, {{20, 8, "!Scream!"}}},
    {"a DigiBooster module", taker::none, false, test::magic, {{0, 4, "DBM0"}}},
    {"a 669 module", taker::none, true, test::f669, {{0, 2, "if"}, {0, 2, "JN"}}},
    {"a DOS or Windows program", taker::none, true, test::mz, {{0, 2, "MZ"}}},
    {"an MP3 file", taker::sox, true, test::mpeg, {}},
    {"a text file", taker::none, true, test::text, {}},
};

constexpr int count = int(sizeof rows / sizeof rows[0]);

// The bytes from the start of a file the rows look at: a MOD's header.
constexpr std::size_t probe_size = mod::header_size;
static_assert(probe_size >= packed::probe_size);

// Which rows to ask.
enum class pass : u8 { strong, weak, all };

struct found {
    int row = -1;    // the entry of rows, -1 for none
    int packer = -1; // for test::packed: the entry of packed::magics
    constexpr explicit operator bool() const { return row >= 0; }
};

namespace detail {

constexpr bool holds(const u8* b, std::size_t n, const magic& m) {
    if (m.size == 0 || n < std::size_t{m.at} + m.size) return false;
    for (std::size_t i = 0; i < m.size; ++i)
        if (m.bytes[i] != '?' && static_cast<u8>(m.bytes[i]) != b[m.at + i]) return false;
    return true;
}

constexpr bool any_magic(const u8* b, std::size_t n, const row& r) {
    for (const magic& m : r.m)
        if (holds(b, n, m)) return true;
    return false;
}

// Sync, then a version, layer, bit rate and sample rate that are not the
// reserved ones.
constexpr bool mpeg_frame(const u8* b, std::size_t n) {
    return n >= 3 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] >> 3 & 3) != 1 &&
           (b[1] >> 1 & 3) != 0 && (b[2] >> 4) != 15 && (b[2] >> 2 & 3) != 3;
}

constexpr bool text(const u8* b, std::size_t n) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!((b[i] >= 0x20 && b[i] < 0x7F) || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' ||
              b[i] == '\f'))
            return false;
    return true;
}

// A 669 song's header: its signature, a message of 108 bytes, then its
// sample count (at most 64), pattern count (at most 128) and the order it
// loops to (below 128).
constexpr bool f669(const u8* b, std::size_t n) {
    return n > 112 && b[110] <= 64 && b[111] <= 128 && b[112] < 128;
}

} // namespace detail

// The first row, of those p asks, whose format the file's first n bytes b
// hold (n may be short of probe_size where the file is).
constexpr found identify(const u8* b, std::size_t n, pass p = pass::all) {
    found f;
    for (int k = 0; k < count; ++k) {
        const row& r = rows[k];
        if ((p == pass::strong && r.weak) || (p == pass::weak && !r.weak)) continue;
        bool is = false;
        switch (r.how) {
        case test::magic:
            is = detail::any_magic(b, n, r);
            break;
        case test::mod_tag:
            is = n >= mod::header_size && mod::tag_channels(b + mod::tag_offset) != 0;
            break;
        case test::packed:
            f.packer = packed::find(b, n);
            is = f.packer >= 0;
            break;
        case test::f669:
            is = detail::any_magic(b, n, r) && detail::f669(b, n);
            break;
        case test::mz: // bytes in the last page: below 512
            is = detail::any_magic(b, n, r) && n >= 28 && plat::load_le16(b + 2) < 512;
            break;
        case test::mpeg:
            is = detail::mpeg_frame(b, n);
            break;
        case test::text:
            is = detail::text(b, n);
            break;
        }
        if (is) {
            f.row = k;
            return f;
        }
    }
    return {};
}

// The program that refuses the file, for the words of the refusal.
enum class tool : u8 {
    kstconv, // wants a MOD
    module,  // kstdump and kst2mod: want a Kestro module
    pcmprep, // wants a WAVE
};

// The file's last name, without a folder; on DOS and Windows a backslash
// and a drive's colon end a folder too.
constexpr std::string_view last_name(std::string_view file) {
    const std::size_t k = file.find_last_of("/\\:");
    return k == std::string_view::npos ? file : file.substr(k + 1);
}

// "it is an MP3 file, not a MOD", "it is a MOD; kstconv converts it", "it
// is a FLAC file; sox kick.flac kick.wav makes a WAVE of it": why t
// refuses the file named file, which f found.
template <class line> void tell(line& out, const found& f, tool t, std::string_view file) {
    const row& r = rows[f.row];
    out << "it is ";
    if (r.how == test::packed) {
        out << packed::magics[f.packer].name << " file; unpack it first";
        return;
    }
    out << r.name;
    const char* not_a = t == tool::kstconv  ? ", not a MOD"
                        : t == tool::module ? ", not a module"
                                            : ", not a WAVE file";
    switch (r.by) {
    case taker::kstconv:
        out << "; kstconv converts it";
        return;
    case taker::kst2mod:
        out << (t == tool::kstconv ? " already; kst2mod turns it back into a MOD" : not_a);
        return;
    case taker::pcmprep:
        out << not_a << "; PCMPREP converts it";
        return;
    case taker::sox:
        if (t == tool::pcmprep) {
            // sox names the WAVE by its extension; one already called
            // .wav is written beside it.
            if (file.empty()) {
                out << "; sox IN OUT.wav makes a WAVE of it";
                return;
            }
            const std::string_view name = last_name(file);
            const std::size_t dot = name.find_last_of('.');
            const std::string_view stem =
                dot == std::string_view::npos ? name : name.substr(0, dot);
            const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
            const bool wav = ext.size() == 4 && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'a' &&
                             (ext[3] | 0x20) == 'v';
            out << "; sox " << name << " " << stem << (wav ? "-pcm.wav" : ".wav")
                << " makes a WAVE of it";
            return;
        }
        out << not_a;
        return;
    case taker::none:
    case taker::unpack:
        out << not_a;
        return;
    }
}

} // namespace kind
