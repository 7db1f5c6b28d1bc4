// The cheap look at a WAVE file before it is converted: what in it will not
// come out as the tracker expects. The conversion takes the bytes from
// offset 44 whatever the header says, so each finding is a warning, never
// a refusal. The tracker pairs the bytes as 16-bit samples of one channel:
// 8- and 24-bit samples come out as noise, and the channels of a stereo
// file alternate.
//
// Findings are codes with their numbers, in a list of fixed size, and the
// file is read through a function the caller gives: no heap, no strings and
// no exceptions here, so that a build without a hosted library takes the
// same header. The driver turns the codes into its messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pcm {

enum class wave_warning : std::uint8_t {
    not_wave,   // no RIFF/WAVE tags; nothing more is looked at
    no_data,    // no data chunk was found
    data_at,    // value: where the data chunk's bytes start, not 44
    no_format,  // no fmt chunk before the data
    not_pcm,    // value: format tag; other: the subformat's tag when extensible
    not_16_bit, // value: bits per sample
    channels,   // value: number of channels
    trailing,   // value: data chunk size; other: bytes behind its header
};

struct wave_note {
    wave_warning code;
    std::uint64_t value = 0;
    std::uint64_t other = 0;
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

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_extensible = 0xFFFE;
constexpr std::uint64_t canonical_data_at = 44;
// A LIST or JUNK chunk in front is common; a file of thousands of tiny
// chunks is not a WAVE anyone made, and must not make the look slow.
constexpr int max_chunks = 64;

// read(at, to, n) fills to[0..n) with the file's bytes at offset at; it is
// only asked for bytes below size.
template <class reader> wave_notes probe(std::uint64_t size, reader&& read) {
    wave_notes notes;
    auto least = [](std::uint64_t x, std::uint64_t y) { return x < y ? x : y; };
    std::array<std::uint8_t, 40> b{};
    auto le16 = [&b](std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
    auto le32 = [&b](std::size_t at) {
        return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
               static_cast<std::uint32_t>(b[at + 2]) << 16 |
               static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    auto is = [&b](std::size_t at, const char* tag) {
        return b[at] == tag[0] && b[at + 1] == tag[1] && b[at + 2] == tag[2] && b[at + 3] == tag[3];
    };

    if (size < 12) {
        notes.add({wave_warning::not_wave});
        return notes;
    }
    read(0, b.data(), 12);
    if (!is(0, "RIFF") || !is(8, "WAVE")) {
        notes.add({wave_warning::not_wave});
        return notes;
    }

    bool have_format = false, have_data = false;
    std::uint16_t tag = 0, subtag = 0, channels = 0, bits = 0;
    std::uint64_t data_at = 0, data_size = 0;
    std::uint64_t pos = 12;
    for (int n = 0; n < max_chunks && pos + 8 <= size; ++n) {
        read(pos, b.data(), 8);
        const std::uint64_t len = le32(4);
        if (is(0, "data")) {
            have_data = true;
            data_at = pos + 8;
            data_size = len;
            break;
        }
        const std::uint64_t room = size - (pos + 8);
        const std::uint64_t take = least(least(len, room), b.size());
        if (is(0, "fmt ") && take >= 16) {
            read(pos + 8, b.data(), static_cast<std::size_t>(take));
            have_format = true;
            tag = le16(0);
            channels = le16(2);
            bits = le16(14);
            // The extension's subformat GUID begins with the format's tag.
            if (tag == format_extensible && take >= 26) subtag = le16(24);
        }
        pos += 8 + len + (len & 1); // chunks are padded to an even size
    }

    if (!have_data)
        notes.add({wave_warning::no_data});
    else if (data_at != canonical_data_at)
        notes.add({wave_warning::data_at, data_at});
    if (!have_format) {
        notes.add({wave_warning::no_format});
    } else {
        if (tag != format_pcm && !(tag == format_extensible && subtag == format_pcm))
            notes.add({wave_warning::not_pcm, tag, subtag});
        if (bits != 16) notes.add({wave_warning::not_16_bit, bits});
        if (channels != 1) notes.add({wave_warning::channels, channels});
    }
    // An odd-sized chunk's pad byte is part of it, not another chunk.
    if (have_data && data_size + (data_size & 1) < size - data_at)
        notes.add({wave_warning::trailing, data_size, size - data_at});
    return notes;
}

} // namespace pcm
