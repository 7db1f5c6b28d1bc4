#include "modread.h"

#include "errors.h"
#include "place.h"

#include <algorithm>
#include <cstring>

namespace kst {

namespace {

struct tag_info {
    char tag[5];
    int channels;
};

// Tags that name their count in digits ("6CHN", "16CH", "10CN") are decoded
// in tag_channels; these are the rest.
constexpr tag_info mod_tags[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FEST", 4}, {"N.T.", 4}, {"FLT4", 4},
    {"EXO4", 4}, {"TDZ4", 4}, {"FLT8", 8}, {"CD61", 6}, {"CD81", 8}, {"FA06", 6},
    {"FA08", 8}, {"OKTA", 8}, {"OCTA", 8}, {"TDZ1", 1}, {"TDZ2", 2}, {"TDZ3", 3},
};

bool digit(u8 c) {
    return c >= '0' && c <= '9';
}

std::string printable(const u8* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            s += static_cast<char>(p[i]);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
            s += hex;
        }
    }
    return s;
}

// Copies the field up to its first NUL and fills the 32-byte text with spaces.
void read_text(inpos& in, text& out, u32 size) {
    out.fill(' ');
    in.read(plat::bytes(out.data(), size));
    auto nul = std::find(out.begin(), out.begin() + size, 0);
    std::fill(nul, out.end(), ' ');
}

u32 read_words(inpos& in) {
    u8 b[2];
    in.read(b);
    return static_cast<u32>(plat::load_be16(b)) * 2;
}

} // namespace

int tag_channels(const u8 tag[4]) {
    for (const auto& t : mod_tags)
        if (std::memcmp(tag, t.tag, 4) == 0) return t.channels;
    if (tag[0] >= '1' && tag[0] <= '9' && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && (tag[3] == 'H' || tag[3] == 'N')) {
        int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        return n;
    }
    return 0;
}

song read_mod(plat::source& mod) {
    song s;
    const std::uint64_t size = mod.size();
    if (size < header_size)
        throw plat::refused("too short for a MOD (" + std::to_string(size) +
                            " bytes; the header alone takes 1084)");

    // Decide first, from the tag and the order list, whether this song fits
    // the module at all; nothing is placed or written before that.
    u8 tag[4];
    inpos{mod, tag_offset}.read(tag);
    int n = tag_channels(tag);
    // The XM signature counts only where no MOD tag stands: a MOD's title
    // may read "Extended Module: " too (the fuzzer made one, tagged M.K.).
    u8 head[17];
    inpos{mod, 0}.read(head);
    if (n == 0 && std::memcmp(head, "Extended Module: ", 17) == 0)
        throw plat::refused("an XM (multi-channel) module, not a 4-channel MOD");
    if (n != 0 && n != channels)
        throw plat::refused("not a 4-channel MOD (tag \"" + printable(tag, 4) + "\" means " +
                            std::to_string(n) + " channels)");
    if (n == 0)
        s.warnings.push_back("unknown format tag \"" + printable(tag, 4) +
                             "\"; converting it as a 4-channel, 31-sample MOD");

    inpos in{mod, 0};
    s.orders.fill(0xFF);
    read_text(in, s.title, title_size);

    bank_cursors cursors;
    for (int i = 1; i <= samples; ++i) {
        sample& si = s.sampinfo[i];
        read_text(in, si.name, 22);
        si.length = read_words(in);
        in.skip(1); // finetune: the tracker has no use for it
        u8 vol;
        in.read(plat::bytes(&vol, 1));
        si.volume = static_cast<u8>(vol + 166);
        si.loop_start = read_words(in);
        u8 rl[2];
        in.read(rl);
        u16 replen = plat::load_be16(rl);
        si.loop_end = replen == 1 ? 0 : si.loop_start + static_cast<u32>(replen) * 2;
        si.loop_flags = si.loop_end != 0 ? 8 : 0;
        if (!place(cursors, si)) {
            // A stale address would make the player read another sample's bytes.
            si.start = si.end = 0;
            s.warnings.push_back("sample " + std::to_string(i) + " \"" + trimmed(si.name) + "\" (" +
                                 std::to_string(si.length) +
                                 " bytes) does not fit in the card's 1 MiB sample memory; it "
                                 "gets no place and will not play");
        }
        s.total += si.length;
    }

    in.pos = songlen_offset;
    u8 songlen;
    in.read(plat::bytes(&songlen, 1));
    in.skip(1);
    std::array<u8, mod_orders> mo;
    in.read(mo);
    s.first_order = mo[0];
    s.maxpat = *std::max_element(mo.begin(), mo.end());
    u32 played = (songlen == 0 || songlen > mod_orders) ? mod_orders : songlen;
    // Entries past the song length are unplayed leftovers: the module ends
    // where the song ends. They still count for maxpat, as their patterns are
    // stored in the MOD.
    std::copy_n(mo.begin(), played, s.orders.begin());

    if (s.maxpat >= max_patterns)
        throw plat::refused("the order list names pattern " + std::to_string(s.maxpat) +
                            "; a module holds patterns 0 to 63 only");
    s.sample_data = header_size + (static_cast<u32>(s.maxpat) + 1) * pattern_bytes;
    if (size < s.sample_data)
        throw plat::refused("the file ends inside its pattern data (" + std::to_string(size) +
                            " bytes; " + std::to_string(s.maxpat + 1) + " patterns need " +
                            std::to_string(s.sample_data) + ")");
    std::uint64_t have = size - s.sample_data;
    if (have < s.total) {
        // Trimmed rips end inside their last sample; the tracker still wants
        // every sample at its full length.
        s.missing = static_cast<u32>(s.total - have);
        s.warnings.push_back("the sample data is " + std::to_string(s.missing) +
                             " bytes short of the " + std::to_string(s.total) +
                             " the sample headers give; the missing bytes are written as zeros");
    }
    return s;
}

} // namespace kst
