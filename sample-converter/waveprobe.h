// The cheap look at a WAVE file before it is converted: where its samples
// are, what form they have, and whether they can be converted at all.
//
// Two readings of the same chunks. look() says how the file is converted:
// the canonical form (16-bit mono PCM from offset 44 to the file's end)
// keeps the plain pair rule, every other PCM, float or G.711 form is
// decoded from its data chunk, and compressed forms and files that are
// no RIFF WAVE are refused. probe()
// lists what will not come out as the tracker expects when the bytes are
// taken from offset 44 whatever the header says (--raw).
//
// Findings are codes with their numbers, in a list of fixed size, and the
// file is read through a function the caller gives: no heap, no strings and
// no exceptions here, so that a build without a hosted library takes the
// same header. The driver turns the codes into its messages.
#pragma once

#include "byteorder.h"
#include "fileprobe.h"
#include "fixedtext.h"
#include "packedfmt.h"
#include "wavefmt.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pcm {

enum class wave_warning : std::uint8_t {
    not_wave,   // no RIFF/WAVE tags, with --raw; nothing more is looked at
    no_data,    // no data chunk was found
    data_at,    // value: where the data chunk's bytes start, not 44
    no_format,  // no fmt chunk before the data
    not_pcm,    // value: format tag; other: the subformat's tag when extensible
    not_16_bit, // value: bits per sample
    channels,   // value: number of channels
    trailing,   // value: data chunk size; other: bytes behind its header
    // What look() adds: notes of what was converted, and warnings.
    converted,  // value: bits, and the encoding << 8; other: channels; rate
    data_only,  // value: where the data chunk's bytes start; other: their number; rate
    data_size,  // value: data chunk size (0 or past the end); other: bytes behind its header
    part_frame, // value: bytes at the end that make no whole frame, left out
    // The rate of a file converted as it stands, or that its header gives
    // under --raw (other 1): the .GUS file keeps none, so the user is told.
    rate, // rate
};

// Whether a code is a warning (something may be wrong with the output) or
// a note of what was done.
constexpr bool is_warning(wave_warning w) {
    return w != wave_warning::converted && w != wave_warning::data_only && w != wave_warning::rate;
}

struct wave_note {
    wave_warning code;
    std::uint64_t value = 0;
    std::uint64_t other = 0;
    std::uint32_t rate = 0; // frames a second, as the fmt chunk gives it
    bool operator==(const wave_note&) const = default;
};

struct wave_notes {
    std::array<wave_note, 8> items{};
    std::size_t count = 0;

    void add(wave_note n) {
        if (count < items.size()) items[count++] = n;
    }
    const wave_note* begin() const { return items.data(); }
    const wave_note* end() const { return items.data() + count; }
};

using wav::format_alaw;
using wav::format_extensible;
using wav::format_float;
using wav::format_mulaw;
using wav::format_pcm;
// A LIST or JUNK chunk in front is common; a file of thousands of tiny
// chunks is not a WAVE anyone made, and must not make the look slow.
constexpr int max_chunks = 64;
// The channels are summed in 32 bits at 24-bit precision; no WAVE anyone
// makes comes near this.
constexpr std::uint16_t max_channels = 255;

// What the chunks say, as found.
struct wave_chunks {
    bool riff = false, have_format = false, have_data = false;
    int packer = -1; // without the tags: the entry in packed::magics its first bytes match
    std::uint16_t tag = 0, subtag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::uint64_t data_at = 0, data_size = 0;
};

// read(at, to, n) fills to[0..n) with the file's bytes at offset at; it is
// only asked for bytes below size.
template <class reader> wave_chunks walk(std::uint64_t size, reader&& read) {
    wave_chunks c;
    auto least = [](std::uint64_t x, std::uint64_t y) { return x < y ? x : y; };
    std::array<std::uint8_t, wav::fmt::extensible_size> b{};
    auto le16 = [&b](std::size_t at) { return plat::load_le16(&b[at]); };
    auto le32 = [&b](std::size_t at) { return plat::load_le32(&b[at]); };
    auto is = [&b](std::size_t at, const char* tag) {
        return b[at] == tag[0] && b[at + 1] == tag[1] && b[at + 2] == tag[2] && b[at + 3] == tag[3];
    };

    static_assert(packed::probe_size <= wav::riff_header_size);
    if (size < packed::probe_size) return c;
    read(0, b.data(), packed::probe_size);
    c.packer = packed::find(b.data(), packed::probe_size);
    if (c.packer >= 0 || size < wav::riff_header_size) return c;
    read(packed::probe_size, b.data() + packed::probe_size,
         wav::riff_header_size - packed::probe_size);
    if (!is(wav::riff_offset, wav::riff_tag) || !is(wav::form_offset, wav::wave_tag)) return c;
    c.riff = true;
    std::uint64_t pos = wav::riff_header_size;
    for (int n = 0; n < max_chunks && pos + wav::chunk_header_size <= size; ++n) {
        read(pos, b.data(), wav::chunk_header_size);
        const std::uint64_t len = le32(wav::chunk_size_offset);
        const std::uint64_t body = pos + wav::chunk_header_size;
        if (is(0, wav::data_tag)) {
            c.have_data = true;
            c.data_at = body;
            c.data_size = len;
            break;
        }
        const std::uint64_t take = least(least(len, size - body), b.size());
        if (is(0, wav::fmt_tag) && take >= wav::fmt::size) {
            read(body, b.data(), static_cast<std::size_t>(take));
            c.have_format = true;
            c.tag = le16(wav::fmt::tag);
            c.channels = le16(wav::fmt::channels);
            c.bits = le16(wav::fmt::bits);
            c.rate = le32(wav::fmt::rate);
            if (c.tag == format_extensible && take >= wav::fmt::subformat_end)
                c.subtag = le16(wav::fmt::subformat);
        }
        pos = body + len + (len & 1); // chunks are padded to an even size
    }
    return c;
}

// What will come out wrong when the bytes are taken from offset 44.
template <class reader> wave_notes probe(std::uint64_t size, reader&& read) {
    wave_notes notes;
    const wave_chunks c = walk(size, read);
    if (!c.riff) {
        notes.add({wave_warning::not_wave});
        return notes;
    }
    if (!c.have_data)
        notes.add({wave_warning::no_data});
    else if (c.data_at != wav::header_size)
        notes.add({wave_warning::data_at, c.data_at});
    if (!c.have_format) {
        notes.add({wave_warning::no_format});
    } else {
        if (c.tag != format_pcm && !(c.tag == format_extensible && c.subtag == format_pcm))
            notes.add({wave_warning::not_pcm, c.tag, c.subtag});
        if (c.bits != 16) notes.add({wave_warning::not_16_bit, c.bits});
        if (c.channels != 1) notes.add({wave_warning::channels, c.channels});
    }
    // An odd-sized chunk's pad byte is part of it, not another chunk.
    if (c.have_data && c.data_size + (c.data_size & 1) < size - c.data_at)
        notes.add({wave_warning::trailing, c.data_size, size - c.data_at});
    if (c.have_format) notes.add({wave_warning::rate, 0, 1, c.rate});
    return notes;
}

// How the samples are stored.
enum class encoding : std::uint8_t { integer, floating, mulaw, alaw };

// The samples to decode: frames of channels samples of bytes each, at
// data_at, frames of them.
struct wave_form {
    encoding enc = encoding::integer;
    std::uint8_t bytes = 2;
    std::uint16_t channels = 1;
    std::uint64_t data_at = 0;
    std::uint64_t frames = 0;
    std::uint16_t frame_bytes() const { return static_cast<std::uint16_t>(bytes * channels); }
};

// Why a file is not converted.
enum class wave_refusal : std::uint8_t {
    none,
    not_wave,      // no RIFF/WAVE tags
    packed,        // value: the packer's entry in packed::magics
    other_kind,    // value: the entry in kind::rows of what it is instead
    compressed,    // value: format tag (the subformat's, when extensible)
    unsupported,   // value: format tag; other: bits per sample
    no_channels,   // the fmt chunk says 0 channels
    many_channels, // value: number of channels, above max_channels
};

struct wave_look {
    enum how_t : std::uint8_t {
        plain,  // the pair rule over the whole file, as it always was
        decode, // the data chunk's samples, decoded as form says
        refuse, // refusal says why; nothing is written
    } how = plain;
    wave_form form;
    wave_refusal refusal = wave_refusal::none;
    std::uint64_t value = 0, other = 0; // the refusal's numbers
    wave_notes notes;
};

template <class reader> wave_look look(std::uint64_t size, reader&& read) {
    wave_look l;
    const wave_chunks c = walk(size, read);
    auto refuse = [&l](wave_refusal r, std::uint64_t v = 0, std::uint64_t o = 0) {
        l.how = wave_look::refuse;
        l.refusal = r;
        l.value = v;
        l.other = o;
        return l;
    };
    // Converted, another file's bytes would only make noise of a .GUS file
    // that may be good: PCMPREP *.* meets the MOD beside the WAVE.
    if (c.packer >= 0) return refuse(wave_refusal::packed, static_cast<std::uint64_t>(c.packer));
    if (!c.riff) {
        // Named, it is no headerless sample either, and --raw would make
        // noise of it.
        std::array<std::uint8_t, kind::probe_size> b{};
        const std::size_t n = size < b.size() ? static_cast<std::size_t>(size) : b.size();
        read(0, b.data(), n);
        // Empty, or a WAVE cut inside its RIFF tag: too short, not another
        // kind (the caller says so).
        std::size_t riff = 0;
        while (riff < n && riff < 4 && b[riff] == static_cast<std::uint8_t>(wav::riff_tag[riff]))
            ++riff;
        if (size < wav::riff_header_size && riff == (n < 4 ? n : 4)) return l;
        // A packed file shorter than the packers' probe is named here.
        if (const kind::found k = kind::identify(b.data(), n))
            return k.packer >= 0
                       ? refuse(wave_refusal::packed, static_cast<std::uint64_t>(k.packer))
                       : refuse(wave_refusal::other_kind, static_cast<std::uint64_t>(k.row));
        return refuse(wave_refusal::not_wave);
    }
    // Without the chunks that say what the samples are, the plain rule is
    // all there is to go by.
    if (!c.have_data) l.notes.add({wave_warning::no_data});
    if (!c.have_format) l.notes.add({wave_warning::no_format});
    if (!c.have_data || !c.have_format) return l;

    const std::uint16_t tag = c.tag == format_extensible ? c.subtag : c.tag;
    const std::uint16_t bits = c.bits;
    wave_form& f = l.form;
    if (tag == format_pcm && bits >= 1 && bits <= 32) {
        // Fewer valid bits stand left-aligned in whole bytes.
        f.enc = encoding::integer;
    } else if (tag == format_float && (bits == 32 || bits == 64)) {
        f.enc = encoding::floating;
    } else if ((tag == format_mulaw || tag == format_alaw) && bits == 8) {
        f.enc = tag == format_mulaw ? encoding::mulaw : encoding::alaw;
    } else if (tag == format_pcm || tag == format_float || tag == format_mulaw ||
               tag == format_alaw) {
        return refuse(wave_refusal::unsupported, tag, bits);
    } else {
        return refuse(wave_refusal::compressed, tag);
    }
    if (c.channels == 0) return refuse(wave_refusal::no_channels);
    if (c.channels > max_channels) return refuse(wave_refusal::many_channels, c.channels);
    f.bytes = static_cast<std::uint8_t>((bits + 7) / 8);
    f.channels = c.channels;
    f.data_at = c.data_at;

    const std::uint64_t room = size - c.data_at;
    if (c.tag == format_pcm && bits == 16 && c.channels == 1 && c.data_at == wav::header_size &&
        c.data_size == room) {
        l.notes.add({wave_warning::rate, 0, 0, c.rate});
        return l;
    }
    // Streaming writers leave the size 0, or what they meant to write.
    std::uint64_t n = c.data_size;
    if (n == 0 || n > room) {
        l.notes.add({wave_warning::data_size, n, room});
        n = room;
    }
    // In 32-bit steps: a 64-bit division has no runtime on DOS.
    const plat::quotient whole = plat::divide(n, f.frame_bytes());
    const std::uint64_t left = whole.r;
    f.frames = whole.q;
    l.how = wave_look::decode;
    if (f.enc == encoding::integer && f.bytes == 2 && f.channels == 1)
        l.notes.add({wave_warning::data_only, c.data_at, n, c.rate});
    else
        l.notes.add({wave_warning::converted, bits | static_cast<std::uint64_t>(f.enc) << 8,
                     c.channels, c.rate});
    if (left) l.notes.add({wave_warning::part_frame, left});
    return l;
}

} // namespace pcm
