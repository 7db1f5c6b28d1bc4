// The DOS call's fixed table of names: which earlier file wrote the output
// a later one would write, found from the names alone.
#include "callnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CallNames, AnEarlierOutputIsFoundByTheNameItCameFrom) {
    struct names_case {
        const char* what;
        std::vector<const char*> names; // in the order converted; the last is asked about
        std::vector<bool> written;      // of the names before the last
        int earlier;
    };
    const names_case cases[] = {
        {"another extension", {"SONG.MOD", "SONG.NST"}, {true}, 0},
        {"no extension at all", {"SONG", "SONG.MOD"}, {true}, 0},
        {"a longer name", {"SONG.MOD", "SONGS.MOD"}, {true}, -1},
        {"a shorter name", {"SONGS.MOD", "SONG.MOD"}, {true}, -1},
        {"an earlier one that failed", {"SONG.MOD", "SONG.NST"}, {false}, -1},
        {"the first of two written", {"A.MOD", "A.NST", "A.WOW"}, {true, true}, 0},
        {"after a failed one", {"A.MOD", "A.NST", "A.WOW"}, {false, true}, 1},
        {"a name of 8 characters", {"ABCDEFGH.MOD", "ABCDEFGH.NST"}, {true}, 0},
        {"a dot first", {".MOD", ".NST"}, {true}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drv::call_names<8> t;
        for (const char* n : c.names) ASSERT_TRUE(t.add(n));
        for (std::size_t i = 0; i < c.written.size(); ++i)
            if (c.written[i]) t.wrote(static_cast<int>(i));
        const int last = static_cast<int>(c.names.size()) - 1;
        EXPECT_EQ(t.earlier(last), c.earlier);
        EXPECT_EQ(std::string(t.name(last)), c.names.back());
    }
}

TEST(CallNames, AFullTableTakesNoMore) {
    drv::call_names<2> t;
    EXPECT_TRUE(t.add("A.MOD"));
    EXPECT_TRUE(t.add("B.MOD"));
    EXPECT_FALSE(t.add("C.MOD"));
    EXPECT_EQ(t.count(), 2);
}

} // namespace
