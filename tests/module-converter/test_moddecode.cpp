// What the shared decode reads of the header beyond the fields: patterns the
// order list names but the file does not hold, the restart position, the
// texts' control bytes and the two forms of "no loop".
#include "convert.h"
#include "exportmod.h"
#include "kstread.h"
#include "modbuilder.h"

#include <gtest/gtest.h>

namespace {

using testing_support::mod_builder;
using bytes = std::vector<kst::u8>;

std::vector<std::string> said(const bytes& f) {
    return testing_support::warnings(testing_support::convert(f).song);
}

// One played pattern, and entry 1 naming pattern 1 after the song's end.
mod_builder one_pattern() {
    // The two samples hold 4000 and 2000 bytes, and the tests below rely on that sum of 6000.
    mod_builder b;
    b.title("hidden").sample(1, "lead", 4000).sample(2, "pad", 2000).orders({0}).order(1, 1);
    b.cell(0, 0, 0, 428, 1, 0, 0).cell(0, 8, 1, 320, 2, 0xC, 0x20);
    return b;
}

// The file as an editor saved it: without the pattern the entry names.
bytes without_pattern_1(bytes f) {
    // Only the bytes of pattern 1 go; the header still names it. The sample data thus moves up to
    // stand right behind pattern 0, where a reader trusting the order list would look for pattern
    // 1.
    f.erase(f.begin() + mod::header_size + mod::pattern_bytes,
            f.begin() + mod::header_size + 2 * mod::pattern_bytes);
    return f;
}

TEST(HiddenPatterns, AreLeftOutOnlyWhereTheFileHoldsSampleBytesThere) {
    bytes quiet = one_pattern().sample_data(1, bytes(4000, 0)).bytes();
    // The first 1000 bytes of sample 1 silent: 250 empty cells and 6 of
    // noise behind pattern 0.
    bytes fade_in(4000);
    for (kst::u32 i = 1000; i < 4000; ++i) fade_in[i] = mod_builder::sample_byte(1, i);
    // Pattern 1 stored, nearly empty, and the file cut short in sample 2.
    bytes few_notes = one_pattern()
                          .cell(1, 0, 0, 428, 1, 0, 0)
                          .cell(1, 16, 1, 320, 2, 0, 0)
                          .cell(1, 32, 2, 214, 1, 0xC, 0x10)
                          .bytes();
    few_notes.resize(few_notes.size() - mod::pattern_bytes);
    const struct {
        const char* what;
        bytes file;
        int maxpat;
    } cases[] = {
        {"the file holds pattern 1", one_pattern().bytes(), 1},
        {"the file holds only pattern 0: its samples follow it",
         without_pattern_1(one_pattern().bytes()), 0},
        // Silence reads as empty cells: zeros tell neither way, and the file
        // holds just pattern 0 and the samples.
        {"only pattern 0, and silence behind it", without_pattern_1(quiet), 0},
        {"only pattern 0, and 1000 silent bytes behind it",
         without_pattern_1(one_pattern().sample_data(1, fade_in).bytes()), 0},
        {"pattern 1 of three notes, the samples cut short", few_notes, 1},
        {"only pattern 0, cut short",
         [] {
             bytes f = without_pattern_1(one_pattern().bytes());
             f.resize(f.size() - 100);
             return f;
         }(),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto k = testing_support::convert(c.file);
        EXPECT_EQ(k.song.maxpat, c.maxpat);
        const auto w = testing_support::warnings(k.song);
        const bool warned = !w.empty() && w[0].find("after the song's end") != std::string::npos;
        EXPECT_EQ(warned, c.maxpat == 0) << (w.empty() ? "" : w[0]);
        if (c.maxpat == 0) {
            EXPECT_EQ(w[0], "the order list names pattern 1 after the song's end, but the file "
                            "holds only the patterns the song plays (1) and the samples; the "
                            "others are left out");
            // The samples from right behind pattern 0, as MOD players take them.
            const std::size_t from = mod::header_size + mod::pattern_bytes;
            const std::size_t at = k.module.size() - 6000;
            EXPECT_TRUE(std::equal(c.file.begin() + static_cast<long>(from), c.file.end(),
                                   k.module.begin() + static_cast<long>(at)));
        }
    }
}

TEST(Restart, IsWarnedWherePlayersFollowIt) {
    auto song = [](kst::u8 restart) {
        return mod_builder().sample(1, "a", 1000).orders({0, 1, 0}).restart(restart).bytes();
    };
    // The song has three order entries, so only 1 and 2 name a later entry to go on from. 0 is the
    // start itself, and 3 and 127 lie past the last entry; neither kind is warned of.
    const struct {
        kst::u8 restart;
        bool warned;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {127, false}};
    for (const auto& c : cases) {
        const auto w = said(song(c.restart));
        // This also requires that the song gives no warning of another sort, since any text at all
        // would count as warned.
        EXPECT_EQ(!w.empty(), c.warned) << int(c.restart);
        if (c.warned) {
            EXPECT_EQ(w[0], "the song goes on from order entry " + std::to_string(c.restart) +
                                " of 3 when it ends; the module plays it again from its start");
        }
    }
}

// The three bytes counted are 0x01 and 0x7F in the title and 0x1F in the first sample's name. 0xE9
// is no control byte and stays. The space made from the 0x7F at the title's end goes with the
// padding, so "a title" is left.
TEST(Texts, ControlBytesBecomeSpacesWithOneWarning) {
    const auto k = testing_support::convert(mod_builder()
                                                .title("a\x01title\x7F")
                                                .sample(1, "bass\x1F\xE9", 1000)
                                                .sample(2, "clean", 1000)
                                                .bytes());
    EXPECT_EQ(kst::unpadded(k.song.title), "a title");
    EXPECT_EQ(kst::unpadded(k.song.sampinfo[1].name), "bass \xE9");
    EXPECT_EQ(testing_support::warnings(k.song),
              std::vector<std::string>{
                  "3 control bytes in the title and the sample names become spaces"});
}

// Lengths 0 and 1 both mean "no loop", but only 0 is noted: sample 2 states 1 and is not listed,
// nor is the empty sample 4. All samples concerned share a single note.
TEST(NoLoop, RepeatLengthZeroIsNotedAndTheWayBackGivesTheModuleAgain) {
    const bytes f = mod_builder()
                        .sample(1, "zero", 1000, 64, 0, 0)
                        .sample(2, "one", 1000, 64, 0, 1)
                        .sample(3, "zero too", 800, 64, 10, 0)
                        .sample(4, "", 0, 0, 0, 0) // empty: nothing to say
                        .bytes();
    const auto k = testing_support::convert(f);
    // This must hold before the first warning is read below, as must the check of back.written
    // before back.mod is used.
    ASSERT_EQ(k.song.rep.count, 1);
    EXPECT_TRUE(kst::is_note(k.song.rep.warnings[0].what));
    EXPECT_EQ(testing_support::warnings(k.song)[0],
              "samples 1, 3 state \"no loop\" as a repeat length of 0; kst2mod's MOD states it "
              "as one word, which some MOD players play otherwise");
    const auto back = testing_support::export_mod(k.module);
    ASSERT_TRUE(back.written);
    // The exported MOD states each "no loop" as 1, so converting it again has nothing to note. The
    // module must still be the same byte for byte, which shows that both forms are stored alike.
    const auto again = testing_support::convert(back.mod);
    EXPECT_EQ(again.song.rep.count, 0);
    EXPECT_EQ(again.module, k.module);
}

} // namespace
