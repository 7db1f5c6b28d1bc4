// The output-name rule both systems share: the DOS build's heap-free names
// agree with the host's DOS rules; the tries of a name of its own (-u), the
// devices DOS keeps and Amiga songs' titles.
#include "names.h"
#include "outname.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// No expected names are spelled out here: the host's result is the expectation, so a change to the
// rule on one side alone fails for the arguments it affects.
TEST(DosBuildNames, AgreeWithTheHostsDosRules) {
    for (const char* arg : {"C:TUNE.MOD",
                            ".\\X.MOD",
                            "c:\\w\\x.wav",
                            "snd.1\\a.wav",
                            "C:\\MUSIC\\SPACE_DEBRIS.MOD",
                            "d:song",
                            "a:.hidden.mod",
                            "mods/v1.2\\b.mod",
                            "abcdefghi.wa",
                            "ab   .wav",
                            "x.",
                            ".",
                            "..",
                            "a..b",
                            "C:",
                            "c:\\w\\",
                            ".\\",
                            "d:/",
                            "   .wav",
                            ""}) {
        // 64 bytes hold the longest argument above with its extension and NUL, so a length of 0
        // here comes from the name rule, not from lack of room.
        std::array<char, 64> buf{};
        const std::size_t n = plat::dos_output_name(arg, ".GUS", buf);
        // A refusal is an empty optional on the host and length 0 in the DOS build; value_or("")
        // makes the two comparable.
        const std::string on_host =
            host::output_name(arg, ".GUS", {}, plat::name_rules::dos).value_or("");
        EXPECT_EQ(std::string(buf.data(), n), on_host) << arg;
        EXPECT_EQ(buf[n], '\0') << arg;
    }
}

TEST(DosBuildNames, RefuseWhatDoesNotFitTheBuffer) {
    std::array<char, 10> buf{};
    EXPECT_EQ(plat::dos_output_name("ABCDE.WAV", ".GUS", buf), 9u); // "ABCDE.GUS" and NUL
    // One letter more needs 10 characters and the NUL, 11 bytes in a buffer of 10: the result is
    // 0, not a shortened name.
    EXPECT_EQ(plat::dos_output_name("ABCDEF.WAV", ".GUS", buf), 0u);
}

TEST(OutName, TriesCutTheNameForTheTildeAndItsNumber) {
    struct try_case {
        const char* base;
        unsigned n;
        const char* name;
    };
    // Try 0 is the base itself. Later tries keep at most 8 characters, tilde and digits included:
    // 123 takes four, so "beyond_t" keeps "beyo", while "a" is short enough to stay whole.
    const try_case cases[] = {
        {"beyond_t", 0, "beyond_t"},
        {"beyond_t", 1, "beyond~1"},
        {"beyond_t", 9, "beyond~9"},
        {"beyond_t", 10, "beyon~10"},
        {"beyond_t", 123, "beyo~123"},
        {"con", 1, "con~1"},
        {"a", 12, "a~12"},
        {"abcdefg", 1, "abcdef~1"},
    };
    for (const auto& c : cases) {
        // Eight characters fill this array with no place for a NUL, so the string must be built
        // from the returned length.
        char out[8];
        const std::size_t n = plat::tilde_name(c.base, c.n, out);
        EXPECT_EQ(std::string(out, n), c.name) << c.base << " " << c.n;
    }
}

TEST(OutName, DevicesAndAmigaTitles) {
    for (const char* d : {"CON", "con", "Aux", "NUL", "prn", "COM1", "lpt9", "CLOCK$", "clock$"})
        EXPECT_TRUE(plat::is_device(d)) << d;
    // Near misses: the whole name must match, and COM needs exactly one digit from 1 up.
    for (const char* d : {"CO", "CONS", "COM0", "COM10", "LPT", "CLOCK", "", "NULL", "COMA"})
        EXPECT_FALSE(plat::is_device(d)) << d;
    struct title_case {
        const char* file;
        const char* title;
    };
    // A title needs "mod." in front, in either case, and no second dot after it; otherwise the
    // result is empty.
    const title_case titles[] = {{"mod.corpses", "corpses"},
                                 {"MOD.Waterfall", "Waterfall"},
                                 {"Mod.x", "x"},
                                 {"mod.", ""},
                                 {"mod.a.b", ""},
                                 {"song.mod", ""},
                                 {"module.x", ""},
                                 {"mo.d", ""}};
    for (const auto& t : titles) EXPECT_EQ(plat::amiga_title(t.file), t.title) << t.file;
}

} // namespace
