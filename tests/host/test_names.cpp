#include "names.h"

#include <gtest/gtest.h>

namespace {

// Under the DOS and Windows rules '\\', '/' and a drive's ':' all end the
// directory part: the output must land beside the input, and a '.' in a
// directory name must not cut the file name short.
TEST(OutputName, PosixNamesLandBesideTheInput) {
    struct name_case {
        const char* in;
        const char* ext;
        const char* want;
    };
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
        EXPECT_EQ(host::output_name(c.in, c.ext, {}, plat::name_rules::posix), c.want) << c.in;
}

TEST(OutputName, RefusesWhenThereIsNoNameToBuildOn) {
    for (const char* in : {"", "music/", "   .mod", "dir/ "})
        EXPECT_EQ(host::output_name(in, ".KST", {}, plat::name_rules::posix), std::nullopt)
            << '"' << in << '"';
}

TEST(OutputName, LongArgumentsAreNotLimited) {
    std::string dir(5000, 'd');
    EXPECT_EQ(host::output_name(dir + "/song.mod", ".KST", {}, plat::name_rules::posix),
              dir + "/song.KST");
}

} // namespace

namespace {

// What the warning says an output name's name part holds that DOS cannot;
// "" where DOS takes the name as it stands. The folder and the extension
// are not looked at: they are not what the user renames.
TEST(DosUnfit, NamesTheCharactersDosCannotHold) {
    struct unfit_case {
        const char* name;
        plat::name_rules rules;
        const char* says;
    };
    constexpr auto posix = plat::name_rules::posix;
    constexpr auto dos = plat::name_rules::dos;
    const unfit_case cases[] = {
        {"song.KST", posix, ""},
        {"SPACE_DE.KST", posix, ""},
        {"a-b_c~1!.KST", posix, ""},
        {"#$%&'()@.GUS", posix, ""},
        {"{}^`.KST", posix, ""},
        {".hidden.KST", posix, ""},
        {"my song.KST", posix, "a space"},
        {"a  b.KST", posix, "a space"},
        {"a+b.KST", posix, "\"+\""},
        {"x\"*+,.KST", posix, "\"\"\", \"*\", \"+\" and \",\""},
        {";<=>?.KST", posix, "\";\", \"<\", \"=\", \">\" and \"?\""},
        {"[\\]|.KST", posix, "\"[\", \"\\\", \"]\" and \"|\""},
        {"a:b.KST", posix, "\":\""},
        {"a++.KST", posix, "\"+\""},
        {"\u00dcn\u00efc\u00f8d\u00e9_.KST", posix, "characters outside printable ASCII"},
        {"tab\t.KST", posix, "characters outside printable ASCII"},
        {"del\x7f.KST", posix, "characters outside printable ASCII"},
        {"m\xc3\xbc s+k.KST", posix, "a space, \"+\" and characters outside printable ASCII"},
        {"my dir/song.KST", posix, ""},
        {"m\xc3\xbcsik/song.KST", posix, ""},
        {"dir/a b.KST", posix, "a space"},
        {"C:\\MY SONGS\\TUNE.KST", dos, ""},
        {"C:\\SONGS\\MY TUNE.KST", dos, "a space"},
        {"C:\\SONGS\\MY TUNE.KST", posix, "a space, \":\" and \"\\\""},
        // DOS's devices, in any case, whatever the extension.
        {"con.KST", posix, "the name of the DOS device CON"},
        {"Lpt1.GUS", posix, "the name of the DOS device LPT1"},
        {"clock$.KST", posix, "the name of the DOS device CLOCK$"},
        {"dir/aux.KST", posix, "the name of the DOS device AUX"},
        {"C:\\OUT\\NUL.KST", dos, "the name of the DOS device NUL"},
        {"com10.KST", posix, ""},
        {"lpt0.KST", posix, ""},
        {"console.KST", posix, ""},
        {"prn x.KST", posix, "a space"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::dos_unfit(c.name, c.rules), c.says) << c.name;
}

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
    for (const auto& c : cases)
        EXPECT_EQ(host::output_name(c.arg, c.ext, {}, c.rules), c.out) << c.arg;
}

TEST(DosNames, RefusesAnArgumentWithoutAFileName) {
    for (const char* arg : {"C:", "c:\\w\\", ".\\", "d:/"})
        EXPECT_EQ(host::output_name(arg, ".KST", {}, dos), std::nullopt) << arg;
}

TEST(OutputName, AFolderTakesTheOutputInPlaceOfTheInputsOwn) {
    const name_case cases[] = {
        {"music/song.mod", ".KST", posix, "out/song.KST"},
        {"song.mod", ".KST", posix, "out/song.KST"},
        {"/abs/dir/tune.mod", ".KST", posix, "out/tune.KST"},
        {"C:\\MUSIC\\SONG.MOD", ".KST", dos, "out\\SONG.KST"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::output_name(c.arg, c.ext, "out", c.rules), c.out) << c.arg;
    // A folder that ends in its separator, or a drive alone, takes none more.
    EXPECT_EQ(host::output_name("a/song.mod", ".KST", "out/", posix), "out/song.KST");
    EXPECT_EQ(host::output_name("SONG.MOD", ".KST", "A:", dos), "A:SONG.KST");
    EXPECT_EQ(host::output_name("SONG.MOD", ".KST", "A:\\", dos), "A:\\SONG.KST");
    EXPECT_EQ(host::output_name("music/", ".KST", "out", posix), std::nullopt);
}

} // namespace
