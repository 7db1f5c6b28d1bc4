// The DOS build's heap-free output names agree with the host's DOS rules.
#include "names.h"
#include "outname.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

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
        std::array<char, 64> buf{};
        const std::size_t n = plat::dos_output_name(arg, ".GUS", buf);
        const std::string host =
            plat::output_name(arg, ".GUS", {}, plat::name_rules::dos).value_or("");
        EXPECT_EQ(std::string(buf.data(), n), host) << arg;
        EXPECT_EQ(buf[n], '\0') << arg;
    }
}

TEST(DosBuildNames, RefuseWhatDoesNotFitTheBuffer) {
    std::array<char, 10> buf{};
    EXPECT_EQ(plat::dos_output_name("ABCDE.WAV", ".GUS", buf), 9u); // "ABCDE.GUS" and NUL
    EXPECT_EQ(plat::dos_output_name("ABCDEF.WAV", ".GUS", buf), 0u);
}

} // namespace
