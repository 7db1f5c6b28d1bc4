// -u: each output a DOS name of its own, against the names the folder
// holds and the names the call gave before, as FAT compares them.
#include "cli.h"
#include "hostfiles.h"
#include "names.h"
#include "outname.h"
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::temp_dir;

// A name holds at most eight characters, so the tilde and the digits of the number take their room
// from the end of the base. Number 0 is the plain base. For "beyond_t" and 10, "~10" needs three
// characters and leaves five, "beyon~10"; a short base such as "a" is kept whole, "a~12".
TEST(UniqueNames, TriesCutTheNameForTheTildeAndItsNumber) {
    struct try_case {
        const char* base;
        unsigned n;
        const char* name;
    };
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
        // A full name fills all eight characters with no room for a closing zero, so the returned
        // length must bound the string.
        char out[8];
        const std::size_t n = plat::tilde_name(c.base, c.n, out);
        EXPECT_EQ(std::string(out, n), c.name) << c.base << " " << c.n;
    }
}

// Both checks ignore case. A device must match as a whole name, while a title is what follows a
// leading "mod.".
TEST(UniqueNames, DevicesAndAmigaTitles) {
    for (const char* d : {"CON", "con", "Aux", "NUL", "prn", "COM1", "lpt9", "CLOCK$", "clock$"})
        EXPECT_TRUE(plat::is_device(d)) << d;
    // Near misses: a port needs exactly one digit from 1 up, and CLOCK counts only with its dollar
    // sign.
    for (const char* d : {"CO", "CONS", "COM0", "COM10", "LPT", "CLOCK", "", "NULL", "COMA"})
        EXPECT_FALSE(plat::is_device(d)) << d;
    struct title_case {
        const char* file;
        const char* title;
    };
    // The title keeps its own case. It is empty when nothing follows the prefix or when a further
    // dot does, as in "mod.a.b".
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

// The names one call gives, in turn, in a folder that holds some already.
TEST(UniqueNames, EachFileANameNoOtherHas) {
    struct name_case {
        const char* what;
        std::vector<std::string> there; // in the folder before the call
        std::vector<std::string> inputs;
        std::vector<std::string> names; // given, in order
        // Rows that leave this out keep true.
        bool amiga = true;
    };
    // With the plain name and tries 1 to 9 taken, the first free try is 10, the first with two
    // digits.
    std::vector<std::string> nine_there = {"beyond_t.KST"};
    for (int i = 1; i <= 9; ++i) nine_there.push_back("beyond~" + std::to_string(i) + ".KST");
    // Names are compared without case but given in the input's case: after "con~1", "CON~1" counts
    // as taken and "CON~2" follows. The two bytes of the UTF-8 letter in "m\xc3\xbcsik" become a
    // single underscore.
    const name_case cases[] = {
        {"collisions within the call",
         {},
         {"beyond_the_horizon.mod", "beyond_the_sky.mod", "beyond_the_stars.mod"},
         {"beyond_t.KST", "beyond~1.KST", "beyond~2.KST"}},
        {"existing files, in another case",
         {"BEYOND_T.kst", "Beyond~1.KST"},
         {"beyond_the_sky.mod"},
         {"beyond~2.KST"}},
        {"a file of another extension takes nothing", {"song.MOD"}, {"song.mod"}, {"song.KST"}},
        {"the tenth try keeps five characters",
         nine_there,
         {"beyond_the_sky.mod", "beyond_the_sea.mod"},
         {"beyon~10.KST", "beyon~11.KST"}},
        {"names that differ only in case",
         {},
         {"Song.mod", "song.mod", "SONG.mod"},
         {"Song.KST", "song~1.KST", "SONG~2.KST"}},
        {"Amiga names take their title",
         {},
         {"mod.corpses", "MOD.waterfall", "mod.a.b", "mod.corpses"},
         {"corpses.KST", "waterfal.KST", "mod.KST", "corpse~1.KST"}},
        {"Amiga names as they are where the program reads none",
         {},
         {"mod.corpses"},
         {"mod.KST"},
         false},
        {"device names are never given",
         {},
         {"con.mod", "CON.mod", "lpt1.mod", "clock$.mod", "com10.mod"},
         {"con~1.KST", "CON~2.KST", "lpt1~1.KST", "clock$~1.KST", "com10.KST"}},
        {"characters DOS cannot hold",
         {},
         {"my song+.mod", "m\xc3\xbcsik.mod", "a;b.mod"},
         {"my_song_.KST", "m_sik.KST", "a_b.KST"}},
        {"the same input twice gets two names", {}, {"a.mod", "a.mod"}, {"a.KST", "a~1.KST"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        fs::create_directory(dir / "in");
        // Only the files already there are created; the inputs are just paths, as naming does not
        // need them to exist.
        for (const auto& t : c.there) testing_support::write_file(dir / "in" / t, {1});
        const drv::program p{
            .name = "kstconv", .banner = "", .usage = "", .ext = ".KST", .amiga_names = c.amiga};
        plat::command_line cl;
        cl.unique = true;
        // One record serves all inputs of a row. Since naming leaves no file behind, it alone
        // tells a later input which names are gone; a fresh one per input would give "a.KST"
        // twice.
        plat::written w;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            plat::host_files f(p, cl);
            // Must come before name(), which picks its tries against this record.
            f.names_from(w);
            const std::string input = (dir / "in" / c.inputs[i]).string();
            std::string_view target;
            drv::ending e;
            ASSERT_TRUE(f.name(input, target, e)) << c.inputs[i];
            EXPECT_EQ(fs::path(std::string(target)).filename().string(), c.names[i]);
            EXPECT_EQ(fs::path(std::string(target)).parent_path(), dir / "in");
            // This name is made from the input and the extension alone, without the record, so
            // renamed() must be true exactly when the name given differs from it.
            const std::string plain = *plat::output_name(input, p.ext);
            EXPECT_EQ(f.renamed(), std::string(target) != plain) << c.inputs[i];
        }
        // The one entry is the folder "in" itself; files inside it are not counted, so rows with
        // existing files expect 1 too.
        EXPECT_EQ(dir.entries().size(), 1u) << "naming writes nothing";
    }
}

} // namespace
