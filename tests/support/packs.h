// Small archives of each kind the host programs read, made in memory: by
// libarchive's writers, and LHA's, which libarchive only reads, by hand
// (level-0 headers, stored members).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Turns a list of named byte strings into one finished archive held in a vector. make_pack is the
// entry: it hands LHA to make_lha, and for the other kinds picks a format and perhaps a
// compression filter, then feeds the members in their given order through a libarchive writer
// whose output append collects. Calls share no state, as each builds its own writer and output.
struct packed_member {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

enum class pack_kind { zip, zip_locked, sevenz, tar, tar_gz, tar_bz2, tar_xz, lha, gz, bz2, xz };

// A single packed file: one member, no names.
constexpr bool single(pack_kind k) {
    return k == pack_kind::gz || k == pack_kind::bz2 || k == pack_kind::xz;
}

namespace detail {

// Write callback: libarchive passes back the vector given at open as `to`. Returning n says the
// whole block was taken; a smaller count would make it offer the rest again.
inline la_ssize_t append(struct archive*, void* to, const void* b, size_t n) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(to);
    v->insert(v->end(), static_cast<const std::uint8_t*>(b),
              static_cast<const std::uint8_t*>(b) + n);
    return static_cast<la_ssize_t>(n);
}

// CRC-16 of LHA's headers and data (the reflected 0x8005 polynomial).
inline std::uint16_t lha_crc(const std::vector<std::uint8_t>& b) {
    // Starts at 0 and takes the low bit first, hence 0xA001, which is 0x8005 with its bits
    // reversed. No bytes give 0; the single byte 0x01 gives 0xC0C1.
    std::uint16_t c = 0;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int i = 0; i < 8; ++i)
            c = static_cast<std::uint16_t>(c & 1 ? (c >> 1) ^ 0xA001 : c >> 1);
    }
    return c;
}

inline std::vector<std::uint8_t> make_lha(const std::vector<packed_member>& ms) {
    std::vector<std::uint8_t> out;
    auto le32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    for (const packed_member& m : ms) {
        std::vector<std::uint8_t> h = {'-', 'l', 'h', '0', '-'};
        le32(h, static_cast<std::uint32_t>(m.bytes.size()));
        // Packed size, then original size: equal, because -lh0- stores the bytes uncompressed.
        le32(h, static_cast<std::uint32_t>(m.bytes.size()));
        le32(h, 0x5A210000); // a DOS time and date
        h.push_back(0x20);   // attribute: archive
        h.push_back(0);      // level 0
        h.push_back(static_cast<std::uint8_t>(m.name.size()));
        h.insert(h.end(), m.name.begin(), m.name.end());
        const std::uint16_t crc = lha_crc(m.bytes);
        h.push_back(static_cast<std::uint8_t>(crc));
        h.push_back(static_cast<std::uint8_t>(crc >> 8));
        // Sum modulo 256 of the header after its first two bytes, so it must wait until the name
        // and CRC are in h.
        std::uint8_t sum = 0;
        for (std::uint8_t x : h) sum = static_cast<std::uint8_t>(sum + x);
        // The size leaves out itself and the sum: 22 bytes plus the name, so "a.mod" gives 27. One
        // byte holds it, which limits a name to 233 bytes.
        out.push_back(static_cast<std::uint8_t>(h.size()));
        out.push_back(sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
    // A header size of 0 marks the end of the archive.
    out.push_back(0);
    return out;
}

} // namespace detail

inline std::vector<std::uint8_t> make_pack(pack_kind k, const std::vector<packed_member>& ms) {
    if (k == pack_kind::lha) return detail::make_lha(ms);
    std::vector<std::uint8_t> out;
    struct archive* a = archive_write_new();
    int r = ARCHIVE_OK;
    switch (k) {
    case pack_kind::zip:
    case pack_kind::zip_locked:
        r = archive_write_set_format_zip(a);
        if (k == pack_kind::zip_locked) {
            archive_write_set_options(a, "zip:encryption=zipcrypt");
            archive_write_set_passphrase(a, "secret");
        }
        break;
    case pack_kind::sevenz:
        r = archive_write_set_format_7zip(a);
        break;
    case pack_kind::tar:
    case pack_kind::tar_gz:
    case pack_kind::tar_bz2:
    case pack_kind::tar_xz:
        r = archive_write_set_format_pax_restricted(a);
        break;
    default:
        // gz, bz2 and xz land here: raw stores the bytes alone, without a name, and takes just one
        // member.
        r = archive_write_set_format_raw(a);
    }
    if (k == pack_kind::tar_gz || k == pack_kind::gz) archive_write_add_filter_gzip(a);
    if (k == pack_kind::tar_bz2 || k == pack_kind::bz2) archive_write_add_filter_bzip2(a);
    if (k == pack_kind::tar_xz || k == pack_kind::xz) archive_write_add_filter_xz(a);
    // Whole blocks would pad a small tar to 10 KiB.
    archive_write_set_bytes_in_last_block(a, 1);
    // Format and filters have to be set before the open, which ties the writer to `out`.
    if (r != ARCHIVE_OK ||
        archive_write_open(a, &out, nullptr, detail::append, nullptr) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const packed_member& m : ms) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        // The size goes in ahead of the header call, since formats such as tar record it before
        // the data.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        if (archive_write_header(a, e) != ARCHIVE_OK ||
            archive_write_data(a, m.bytes.data(), m.bytes.size()) !=
                static_cast<la_ssize_t>(m.bytes.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(e);
    }
    // Closing flushes the filters and writes the trailer through append, so `out` is complete only
    // after this.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

} // namespace testing_support
