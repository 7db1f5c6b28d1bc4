// Records shared by the module converter's steps, the layout constants of
// the MOD and of the module, and the positioned read and write.
#pragma once

#include "endian.h"
#include "posfile.h"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace kst {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// The MOD, as the converter takes it.
constexpr u32 header_size = 1084; // title, 31 sample headers, orders, tag
constexpr u32 title_size = 20;
constexpr u32 sample_headers = 20; // offset of sample header 1
constexpr u32 sample_header_size = 30;
constexpr u32 songlen_offset = 950;
constexpr u32 order_offset = 952;
constexpr u32 mod_orders = 128;
constexpr u32 tag_offset = 1080;
constexpr u32 pattern_bytes = 1024;
constexpr u32 cell_size = 4;
constexpr u32 row_bytes = 16;

constexpr int channels = 4;
constexpr int rows = 64;
constexpr int samples = 31;
constexpr int max_patterns = 64; // pattern numbers 0 to 63

// The module.
constexpr char magic[] = "JOV_Kestro_V001";
constexpr u32 magic_size = 15;
constexpr u32 text_size = 32;
constexpr u32 record_size = 64;
constexpr u32 records_offset = 49;
constexpr u32 orders_offset = 2033;
constexpr u32 order_count = 256;
constexpr u32 fixed_size = 2291; // also where the track area begins
constexpr u8 repeat_marker = 0xFC;
static_assert(sizeof magic - 1 == magic_size);
static_assert(records_offset + samples * record_size == orders_offset);
static_assert(orders_offset + order_count + 2 == fixed_size);

// The card's sample memory: 1 MiB in four banks.
constexpr u32 bank = 0x40000;
constexpr int banks = 4;
constexpr u32 reserved = 32; // the first bytes of bank 0 are never given out

using text = std::array<u8, text_size>;

// A text field without the spaces that pad it.
inline std::string trimmed(const text& t) {
    std::string s(t.begin(), t.end());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// One entry of `sampinfo`, the per-sample record.
struct sample {
    text name{};
    u32 length = 0; // bytes; samples of 64 KiB and more keep their true length
    u8 volume = 0;
    u32 loop_start = 0;
    u32 loop_end = 0;
    u8 loop_flags = 0;
    u32 start = 0; // place in the card's memory; 0 and 0 when it got none
    u32 end = 0;
    bool placed = false;
};

using cell = std::array<u8, cell_size>;

struct event {
    u8 note = 0;
    u8 sample = 0;
    u8 effects = 0;
    u8 lowparam = 0;
    u8 highparam = 0;
    bool operator==(const event&) const = default;
};
constexpr u32 event_size = 5;

using track = std::array<event, rows>;

// Everything the converter knows of a song before it writes a byte.
struct song {
    text title{};
    std::array<sample, samples + 1> sampinfo{}; // entries 1 to 31
    std::array<u8, order_count> orders{};       // as the module stores them
    u8 first_order = 0;                         // the MOD's first entry
    u8 maxpat = 0;
    u32 total = 0;       // sum of the sample lengths
    u32 sample_data = 0; // MOD offset of the sample bytes
    u32 missing = 0;     // sample bytes the MOD lacks; written as zeros
    std::vector<std::string> warnings;
};

// Positioned read: every field is read at the input position, which the
// caller keeps; a short read of a field the converter needs whole throws.
struct inpos {
    plat::source& f;
    std::uint64_t pos = 0;
    void read(plat::bytes field) {
        if (!f.read_all(pos, field))
            throw std::system_error(std::make_error_code(std::errc::io_error),
                                    "unexpected end of file at offset " + std::to_string(pos));
        pos += field.size();
    }
    void skip(std::uint64_t n) { pos += n; }
};

// Positioned write: the field goes to the output position, which then
// advances by the field's size.
struct outpos {
    plat::sink& f;
    std::uint64_t pos = 0;
    void put(plat::cbytes field) {
        f.write_at(pos, field);
        pos += field.size();
    }
    void put8(u8 v) { put(plat::cbytes(&v, 1)); }
    void put16(u16 v) {
        u8 b[2];
        plat::store_le16(b, v);
        put(b);
    }
    void put32(u32 v) {
        u8 b[4];
        plat::store_le32(b, v);
        put(b);
    }
};

} // namespace kst
