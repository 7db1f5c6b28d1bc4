// The record of the outputs one call has written: which later input may
// write a name again, what the check costs per file, and the names of their
// own (-u) it gives, against the names the folder holds and those the call
// gave before, as FAT compares them.
#include "cli.h"
#include "hostfiles.h"
#include "identity.h"
#include "names.h"
#include "run.h"
#include "saidlog.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::temp_dir;

const drv::program prog{.name = "kstconv", .banner = "", .usage = "", .ext = ".KST"};

// One conversion as the driver makes it: the input opened, what stands at
// the output's name, the checks, then the output written and recorded.
// The refusal's text, or "" when it may be written.
std::string convert(host::call_record& w, const fs::path& dir, const std::string& input,
                    const std::string& target) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    const host::command_line cl;
    host::host_files f(prog, cl);
    host::file_record rec(w, f);
    testing_support::said_log log;
    drv::ending e;
    if (f.open(input, e)) drv::check(f, rec, input, target, e);
    if (e.what == drv::fault::none) {
        testing_support::write_file(target, {1, 2, 3});
        rec.add(target, input);
    }
    f.close();
    drv::tell(prog, log, input, target, e);
    fs::current_path(old);
    return log.lines.empty() ? "" : log.lines[0].substr(input.size() + 2);
}

TEST(Record, WhichInputMayWriteAName) {
    struct step {
        std::string input, target, refusal;
    };
    struct written_case {
        const char* what;
        std::vector<step> steps;
    };
    const written_case cases[] = {
        {"the same input twice converts again",
         {{"a/x.mod", "a/x.KST", ""}, {"a/x.mod", "a/x.KST", ""}}},
        {"the same input under another name",
         {{"a/x.mod", "a/x.KST", ""}, {"a/../a/x.mod", "a/../a/x.KST", ""}}},
        {"the output is the input itself",
         {{"a/x.KST", "a/x.KST", "its output name a/x.KST is the file itself"}}},
        {"an output written from another input",
         {{"a/beyond_the_horizon.mod", "a/beyond_t.KST", ""},
          {"a/beyond_the_sky.mod", "a/beyond_t.KST",
           "its output name a/beyond_t.KST was already written from a/beyond_the_horizon.mod (-u "
           "gives it a name of its own)"}}},
        {"names that differ only in case",
         {{"a/Song.mod", "a/Song.KST", ""},
          {"a/song.mod", "a/song.KST",
           "its output name a/song.KST was already written from a/Song.mod (-u gives it a name of "
           "its own)"}}},
        {"two spellings of one folder",
         {{"a/x.mod", "a/x.KST", ""},
          {"a/../a/x.nst", "a/../a/x.KST",
           "its output name a/../a/x.KST was already written from a/x.mod (-u gives it a name of "
           "its own)"}}},
        {"one name in two folders", {{"a/x.mod", "a/x.KST", ""}, {"b/x.mod", "b/x.KST", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
        for (const char* name : {"a/x.mod", "a/beyond_the_horizon.mod", "a/beyond_the_sky.mod",
                                 "a/Song.mod", "a/song.mod", "a/x.KST", "a/x.nst", "b/x.mod"})
            testing_support::write_file(dir / name, {9});
        host::call_record w;
        for (const auto& s : c.steps)
            EXPECT_EQ(convert(w, dir.path(), s.input, s.target), s.refusal) << s.input;
    }
}

// While several files convert at once, a later file learns which earlier
// one still on its way it must wait for: one writing the same name, however
// spelled, or replacing the file it would read. Once that one has ended, the
// check decides as if the files had been converted in turn.
TEST(Record, FilesOnTheirWay) {
    temp_dir dir;
    fs::create_directories(dir / "a");
    testing_support::write_file(dir / "a" / "old.KST", {1});
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    const auto older = host::look_at("a/old.KST").id;
    const host::file_id in{1, 2}, other{1, 3};
    struct way_case {
        const char* what;
        bool ok;             // how file 0 ends
        std::string refusal; // the earlier input the check names to file 2 after it
    };
    const way_case cases[] = {
        {"the first converts: the later one from another input is refused", true, "a/x.mod"},
        {"the first fails: the later one may write the name", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::call_record w;
        w.begin("a/x.KST", 0, std::nullopt);
        w.begin("a/old.KST", 1, older);
        EXPECT_EQ(w.writing("a/x.KST"), 0u);
        EXPECT_EQ(w.writing("a/./X.KST"), 0u);
        EXPECT_EQ(w.writing("a/y.KST"), std::nullopt);
        EXPECT_EQ(w.replacing(older), 1u);
        EXPECT_EQ(w.replacing(other), std::nullopt);
        EXPECT_EQ(w.replacing(std::nullopt), std::nullopt);
        // Nothing is written until it has ended.
        EXPECT_EQ(w.earlier("a/X.KST", "a/X.mod", other), nullptr);
        w.end(0, c.ok, "a/x.mod", in);
        EXPECT_EQ(w.writing("a/x.KST"), std::nullopt);
        EXPECT_EQ(w.replacing(older), 1u);
        const std::string* said = w.earlier("a/X.KST", "a/X.mod", other);
        EXPECT_EQ(said ? *said : "", c.refusal);
        // The same input again may, under any of its names.
        EXPECT_EQ(w.earlier("a/x.KST", "./a/x.mod", in), nullptr);
        w.end(1, true, "a/old.mod", other);
        EXPECT_EQ(w.replacing(older), std::nullopt);
    }
    fs::current_path(old);
}

// The check looks up each folder once, however many files the call writes:
// a call of thousands of files must not look at every earlier output again.
TEST(Record, LooksUpEachFolderOnce) {
    temp_dir dir;
    fs::create_directories(dir / "a");
    int lookups = 0;
    host::call_record w([&](const std::string& folder) {
        ++lookups;
        return host::folder_id(folder);
    });
    for (int files : {1, 10, 300}) {
        for (int i = 0; i < files; ++i) {
            std::string name = "a/f";
            name += std::to_string(files);
            name += '_';
            name += std::to_string(i);
            testing_support::write_file(dir / (name + ".mod"), {9});
            EXPECT_EQ(convert(w, dir.path(), name + ".mod", name + ".KST"), "");
        }
        EXPECT_EQ(lookups, 1) << "after " << files << " more files";
    }
    // Another spelling of the folder is looked up once too, and is the same.
    EXPECT_EQ(convert(w, dir.path(), "a/f1_0.mod", "a/./f1_0.KST"), "");
    EXPECT_EQ(lookups, 2);
}

// The names one call gives, in turn, in a folder that holds some already.
TEST(Record, EachFileANameNoOtherHas) {
    struct name_case {
        const char* what;
        std::vector<std::string> there; // in the folder before the call
        std::vector<std::string> inputs;
        std::vector<std::string> names; // given, in order
        bool amiga = true;
    };
    std::vector<std::string> nine_there = {"beyond_t.KST"};
    for (int i = 1; i <= 9; ++i) nine_there.push_back("beyond~" + std::to_string(i) + ".KST");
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
        for (const auto& t : c.there) testing_support::write_file(dir / "in" / t, {1});
        const drv::program p{
            .name = "kstconv", .banner = "", .usage = "", .ext = ".KST", .amiga_names = c.amiga};
        host::command_line cl;
        cl.unique = true;
        host::call_record w;
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            host::host_files f(p, cl);
            f.names_from(w);
            const std::string input = (dir / "in" / c.inputs[i]).string();
            std::string_view target;
            drv::ending e;
            ASSERT_TRUE(f.name(input, target, e)) << c.inputs[i];
            EXPECT_EQ(fs::path(std::string(target)).filename().string(), c.names[i]);
            EXPECT_EQ(fs::path(std::string(target)).parent_path(), dir / "in");
            const std::string plain = *host::output_name(input, p.ext);
            EXPECT_EQ(f.renamed(), std::string(target) != plain) << c.inputs[i];
        }
        EXPECT_EQ(dir.entries().size(), 1u) << "naming writes nothing";
    }
}

// A name of its own is the file's until it ends: written, it stays taken
// and is found by the files after it; not written (refused, or its song
// found in another file), it is given back, so that no later name depends
// on which files were refused. Each step is one call of the record, in
// order, in a folder that holds "A.KST" and "b.KST".
TEST(Record, ANameGivenAndNotWrittenIsGivenBack) {
    struct step {
        std::size_t n;       // the file
        const char* base;    // unique for it; nullptr: settle it at
        const char* at = ""; // settle: where its output went
        const char* name = "";
        std::vector<std::string> found = {}; // each "name" or "name written"
    };
    struct steps_case {
        const char* what;
        std::vector<step> steps;
    };
    const steps_case cases[] = {
        {"refused, the name is given back",
         {{0, "c", "", "c.KST"}, {0, nullptr}, {1, "c", "", "c.KST"}}},
        {"written, the name is found by the next",
         {{0, "c", "", "c.KST"},
          {0, nullptr, "c.KST"},
          {1, "c", "", "c~1.KST", {"c.KST written"}}}},
        {"found up to date in the folder's file, the name given is given back",
         {{0, "a", "", "a~1.KST", {"A.KST"}},
          {0, nullptr, "A.KST"},
          {1, "a", "", "a~1.KST", {"A.KST written"}}}},
        {"refused, the file found is not written",
         {{0, "b", "", "b~1.KST", {"b.KST"}}, {0, nullptr}, {1, "b", "", "b~1.KST", {"b.KST"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        testing_support::write_file(dir / "A.KST", {1});
        testing_support::write_file(dir / "b.KST", {1});
        const std::string folder = dir.path().string() + "/";
        host::call_record w;
        std::vector<host::call_record::unique_name> given(8);
        for (const step& s : c.steps) {
            SCOPED_TRACE(std::to_string(s.n) + (s.base ? std::string(" ") + s.base : " settled"));
            if (!s.base) {
                w.settle(folder, given[s.n], s.at, s.n);
                continue;
            }
            given[s.n] = w.unique(folder, s.base, ".KST", s.n);
            EXPECT_EQ(given[s.n].name, s.name);
            std::vector<std::string> found;
            for (const auto& f : given[s.n].found)
                found.push_back(f.name + (f.written ? " written" : ""));
            EXPECT_EQ(found, s.found);
        }
    }
}

// While several files convert at once, a file whose tries an earlier one
// on its way holds waits for that one's end: its name is the one it would
// get after it.
TEST(Record, ANameWaitsForTheFileThatHoldsItsTries) {
    temp_dir dir;
    const std::string folder = dir.path().string() + "/";
    host::call_record w;
    const host::call_record::unique_name first = w.unique(folder, "song", ".KST", 0);
    std::vector<std::size_t> waited;
    w.wait_with([&](std::size_t m) {
        waited.push_back(m);
        w.settle(folder, first, "", m); // refused
    });
    EXPECT_EQ(w.unique(folder, "other", ".KST", 1).name, "other.KST");
    EXPECT_TRUE(waited.empty()) << "no try in common";
    EXPECT_EQ(w.unique(folder, "song", ".KST", 2).name, "song.KST");
    EXPECT_EQ(waited, std::vector<std::size_t>{0});
}

} // namespace
