// What a file already there holds of the song just written, by each
// output's marks: a module's and a MOD's title, sample names and sample
// bytes, and a .GUS file's bytes alone. The files are read through DOS's
// room of two 2 KiB halves, so the bytes are compared in several reads.
#include "convert.h"
#include "kstfmt.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modfmt.h"
#include "samesong.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;
using drv::likeness;

// A song of two samples longer than a read, and its variants.
mod_builder song() {
    return mod_builder()
        .title("song a")
        .sample(1, "lead", 3000)
        .sample(2, "bass", 5000)
        .orders({0})
        .cell(0, 0, 0, 428, 1, 0xC, 0x20)
        .cell(0, 16, 1, 214, 2, 0x0, 0x00);
}

likeness compare(const plat::song_marks* m, const bytes& old, const bytes& now,
                 std::size_t room = 4096, drv::song_title* t = nullptr) {
    plat::mem_source o(old), n(now);
    std::vector<std::uint8_t> scratch(room);
    return drv::compare(m, o, n, scratch, t);
}

bytes module(const mod_builder& b) {
    return convert(b.bytes()).module;
}

// A byte of the sample data changed, at i from its end.
bytes poked_from_end(bytes b, std::size_t i) {
    b[b.size() - 1 - i] ^= 0x55;
    return b;
}

TEST(SameSong, AModulesSong) {
    const bytes now = module(song());
    struct module_case {
        const char* what;
        bytes old;
        likeness is;
    };
    bytes cut = now;
    cut.resize(kst::song_header - 1);
    bytes cut_samples = now;
    cut_samples.resize(now.size() - 1);
    const module_case cases[] = {
        {"byte for byte", now, likeness::same_bytes},
        {"a cell's effect written otherwise, the size the same",
         module(song().cell(0, 0, 0, 428, 1, 0xC, 0x21)), likeness::same_song},
        {"another pattern more, another size", module(song().orders({0, 1})), likeness::same_song},
        {"another title", module(song().title("song b")), likeness::other},
        {"a sample named otherwise", module(song().sample(2, "bas", 5000)), likeness::other},
        {"a sample's last byte", poked_from_end(now, 0), likeness::other},
        {"the first sample's first byte", poked_from_end(now, 7999), likeness::other},
        {"a sample longer", module(song().sample(2, "bass", 5002)), likeness::other},
        {"the MOD itself, under the module's name", song().bytes(), likeness::not_song},
        {"a module cut inside its records", cut, likeness::not_song},
        {"a module cut inside its sample bytes", cut_samples, likeness::other},
        {"an empty file", {}, likeness::not_song},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compare(&kst::song_marks, c.old, now), c.is);
    }
}

// The title of the song replaced, as a warning names it: without the spaces
// that pad it.
TEST(SameSong, TheOldSongsTitle) {
    drv::song_title t;
    const bytes now = module(song());
    EXPECT_EQ(compare(&kst::song_marks, module(song().title("SYREEN2.MOD")), now, 4096, &t),
              likeness::other);
    EXPECT_EQ(t.view(), "SYREEN2.MOD");
    // A MOD's title is padded with NULs.
    drv::song_title m;
    EXPECT_EQ(compare(&mod::song_marks, song().title("Attack!").bytes(), song().bytes(), 4096, &m),
              likeness::other);
    EXPECT_EQ(m.view(), "Attack!");
}

TEST(SameSong, AModsSong) {
    const bytes now = song().bytes();
    struct mod_case {
        const char* what;
        bytes old;
        likeness is;
    };
    const mod_case cases[] = {
        {"byte for byte", now, likeness::same_bytes},
        {"a cell written otherwise", song().cell(0, 1, 3, 856, 1, 0, 0).bytes(),
         likeness::same_song},
        {"a finetune", song().poke(mod::sample_header_offset(1) + mod::hdr::finetune, 3).bytes(),
         likeness::same_song},
        {"another title", song().title("song b").bytes(), likeness::other},
        {"a sample named otherwise", song().sample(1, "lead2", 3000).bytes(), likeness::other},
        {"a sample byte", poked_from_end(now, 100), likeness::other},
        {"shorter than a MOD's header", bytes(1000, 0), likeness::not_song},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compare(&mod::song_marks, c.old, now), c.is);
    }
}

// A .GUS file has no title: the same song is the same bytes.
TEST(SameSong, AFileOfNoMarksByItsBytes) {
    bytes now(10000);
    for (std::size_t i = 0; i < now.size(); ++i) now[i] = static_cast<std::uint8_t>(i * 7);
    bytes longer = now;
    longer.push_back(0);
    struct bytes_case {
        const char* what;
        bytes old;
        likeness is;
    };
    const bytes_case cases[] = {
        {"byte for byte", now, likeness::same_bytes},
        {"one byte", poked_from_end(now, 5000), likeness::other},
        {"one byte more", longer, likeness::other},
        {"an empty file", {}, likeness::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compare(nullptr, c.old, now), c.is);
    }
}

// Room for less than two headers tells nothing: no song is found.
TEST(SameSong, NoRoomForTheHeaders) {
    const bytes now = module(song());
    EXPECT_EQ(compare(&kst::song_marks, now, now, 2 * kst::song_header - 2), likeness::not_song);
    EXPECT_EQ(compare(&kst::song_marks, now, now, 2 * kst::song_header), likeness::same_bytes);
}

} // namespace
