// Output names under the DOS and Windows rules, where '\\', '/' and a
// drive's ':' all end the directory part: the output must land beside the
// input, and a '.' in a directory name must not cut the file name short.
#include "errors.h"
#include "names.h"

#include <gtest/gtest.h>

namespace {

struct name_case {
    const char* arg;
    const char* ext;
    plat::name_rules rules;
    const char* out;
};

constexpr auto dos = plat::name_rules::dos;
constexpr auto posix = plat::name_rules::posix;

constexpr name_case cases[] = {
    {"C:TUNE.MOD", ".KST", dos, "C:TUNE.KST"},
    {".\\X.MOD", ".KST", dos, ".\\X.KST"},
    {"c:\\w\\x.wav", ".GUS", dos, "c:\\w\\x.GUS"},
    {"snd.1\\a.wav", ".GUS", dos, "snd.1\\a.GUS"},
    {"C:\\MUSIC\\SPACE_DEBRIS.MOD", ".KST", dos, "C:\\MUSIC\\SPACE_DE.KST"},
    {"d:song", ".KST", dos, "d:song.KST"},
    {"a:.hidden.mod", ".KST", dos, "a:.hidden.KST"},
    {"mods/v1.2\\b.mod", ".KST", dos, "mods/v1.2\\b.KST"},
    // Under the POSIX rules a backslash is part of the name, so the
    // directory's '.' ends it: the same argument means another file there.
    {"snd.1\\a.wav", ".GUS", posix, "snd.GUS"},
    {"C:\\MUSIC\\SPACE_DEBRIS.MOD", ".KST", posix, "C:\\MUSIC.KST"},
};

TEST(DosNames, DerivesTheOutputBesideTheInput) {
    for (const auto& c : cases) EXPECT_EQ(plat::output_name(c.arg, c.ext, c.rules), c.out) << c.arg;
}

TEST(DosNames, RefusesAnArgumentWithoutAFileName) {
    for (const char* arg : {"C:", "c:\\w\\", ".\\", "d:/"})
        EXPECT_THROW(plat::output_name(arg, ".KST", dos), plat::refused) << arg;
}

} // namespace
