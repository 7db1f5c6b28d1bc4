// Each end of a file said in its own words, with its status, and counted
// where the summary counts it: the words stand in one table beside the
// faults, and a row paired with the wrong fault, or a name put in the wrong
// place, shows here, also for the ends the host never reaches.
#include "ending.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using drv::ending;
using drv::fault;

struct said : plat::console {
    std::string out, err;
    void text(std::string_view s) override { out += s; }
    using plat::console::say;
    void say(std::string_view file, std::span<const std::string_view> parts) override {
        err += std::string(file) + ": ";
        for (std::string_view p : parts) err += p;
        err += "\n";
    }
};

const drv::program kstconv{.name = "kstconv", .banner = "", .usage = "", .noun = "module"};

TEST(Ending, EachFaultIsSaidInItsWordsAndCounted) {
    enum counted { converted, refused, taken, unwritten };
    struct end_case {
        ending e;
        std::string out, err;
        int status;
        counted as;
    };
    const std::string full = "No space left on device";
    const end_case cases[] = {
        {{}, "", "", 0, converted},
        {{.what = fault::not_found, .reason = "No such file or directory"},
         "File not found !\n",
         "song.mod: No such file or directory\n",
         1,
         refused},
        {{.what = fault::is_folder}, "", "song.mod: is a folder\n", 1, refused},
        {{.what = fault::no_name},
         "",
         "song.mod: no file name to derive the output name from\n",
         1,
         refused},
        {{.what = fault::is_itself},
         "",
         "song.mod: its output name SONG.KST is the file itself\n",
         1,
         taken},
        {{.what = fault::written_from, .earlier = "Song.mod"},
         "",
         "song.mod: its output name SONG.KST was already written from Song.mod (-u gives it a "
         "name of its own)\n",
         1,
         taken},
        {{.what = fault::refused, .reason = "not a MOD"}, "", "song.mod: not a MOD\n", 1, refused},
        {{.what = fault::kept, .kept = " already exists; it is left as it is"},
         "",
         "song.mod: SONG.KST already exists; it is left as it is\n",
         1,
         taken},
        {{.what = fault::read_only},
         "",
         "song.mod: SONG.KST is read-only; it is left as it is\n",
         1,
         taken},
        {{.what = fault::not_written, .reason = full},
         "",
         "SONG.KST: " + full + "\n",
         1,
         unwritten},
        {{.what = fault::not_written, .reason = full, .both = true},
         "",
         "SONG.KST: " + full + "; replacing it needs room for the old and the new module at once\n",
         1,
         unwritten},
        {{.what = fault::not_written, .reason = full, .left_as = "SONG.K~1", .both = true},
         "",
         "SONG.KST: " + full +
             "; replacing it needs room for the old and the new module at once; the old module "
             "is left as SONG.K~1\n",
         1,
         unwritten},
        {{.what = fault::old_left, .reason = "Access denied", .left_as = "SONG.K~1"},
         "",
         "SONG.KST: it is written, but the old module could not be removed and is left as "
         "SONG.K~1 (Access denied)\n",
         1,
         converted},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.err);
        said con;
        EXPECT_EQ(drv::tell(kstconv, con, "song.mod", "SONG.KST", c.e), c.status);
        EXPECT_EQ(con.out, c.out);
        EXPECT_EQ(con.err, c.err);
        drv::tally t;
        t.add(c.e, false);
        EXPECT_EQ(t.files, 1u);
        const unsigned counts[] = {t.converted, t.refused, t.taken, t.unwritten};
        for (int k = converted; k <= unwritten; ++k) EXPECT_EQ(counts[k], k == c.as ? 1u : 0u) << k;
    }
}

} // namespace
