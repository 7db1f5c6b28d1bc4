/*
 * Checks how an output name is derived from an input path under POSIX rules: the folder part
 * stays, the base name is cut and the new extension is added. One table compares whole results, a
 * second test expects plat::refused when no base name remains, and a last one uses a very long
 * folder.
 */
#include "errors.h"
#include "names.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputName, PosixNamesLandBesideTheInput) {
    struct name_case {
        const char* in;
        const char* ext;
        const char* want;
    };
    // The base ends at its first dot after a leading one, so "a.b.c" gives "a", and then keeps at
    // most eight characters, counted as characters and not bytes: the nine two-byte letters below
    // keep eight, which is 16 bytes.
    const name_case cases[] = {
        {"song.mod", ".KST", "song.KST"},
        {"SONG.MOD", ".KST", "SONG.KST"},
        {"A.MOD", ".KST", "A.KST"},
        {"ABCDEFGHIJ.M", ".KST", "ABCDEFGH.KST"},
        {"space_debris.mod", ".KST", "space_de.KST"},
        {"music/song.mod", ".KST", "music/song.KST"},
        {"snd.1/a.mod", ".KST", "snd.1/a.KST"},
        {"./x.mod", ".KST", "./x.KST"},
        {"/abs/dir/tune.mod", ".KST", "/abs/dir/tune.KST"},
        {".hidden.mod", ".KST", ".hidden.KST"},
        {"song", ".KST", "song.KST"},
        {"abcdefghijk", ".KST", "abcdefgh.KST"},
        {"a.b.c", ".KST", "a.KST"},
        {"my song.mod", ".KST", "my song.KST"},
        {"abc     x.mod", ".KST", "abc.KST"}, // padding spaces are not part of a DOS name
        {"-x.mod", ".KST", "-x.KST"},
        {"sample.wav", ".GUS", "sample.GUS"},
        {"abcdefghi.wa", ".GUS", "abcdefgh.GUS"},
        {"noext", ".GUS", "noext.GUS"},
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc.mod", ".KST",
         "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6.KST"}, // no split UTF-8
        {"C:TUNE.MOD", ".KST", "C:TUNE.KST"}, // ':' separates only under DOS rules
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::output_name(c.in, c.ext, plat::name_rules::posix), c.want) << c.in;
}

// Padding spaces are dropped from the base, so "   .mod" and "dir/ " end up as empty as "music/".
TEST(OutputName, RefusesWhenThereIsNoNameToBuildOn) {
    for (const char* in : {"", "music/", "   .mod", "dir/ "})
        EXPECT_THROW(plat::output_name(in, ".KST", plat::name_rules::posix), plat::refused)
            << '"' << in << '"';
}

// The cut to eight characters applies to the base alone.
TEST(OutputName, LongArgumentsAreNotLimited) {
    std::string dir(5000, 'd');
    EXPECT_EQ(plat::output_name(dir + "/song.mod", ".KST", plat::name_rules::posix),
              dir + "/song.KST");
}

} // namespace
