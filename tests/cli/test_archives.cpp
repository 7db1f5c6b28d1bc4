// Archives as folders of inputs: every kind the programs read, holding a
// song of each program's kind, files of other kinds, a nested archive,
// members whose paths point out of the folder, members larger than any
// input and a compression bomb; each program's outputs, names, messages
// and statuses. Then single packed songs, encrypted members, standard
// input and the names a collection keeps from one call to the next.
#include "packs.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// These four paths come before the byte constants because the initializer of module already runs
// kstconv. Variables with dynamic initialization in one source file are set up in the order they
// are defined, so moving the paths below module would hand it an empty string.
const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string pcmprep = program("KST_PCMPREP", PCMPREP_PATH);
const std::string kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
const std::string kstdump = program("KST_KSTDUMP", KSTDUMP_PATH);

bytes example(const char* name) {
    return read_file(fs::path(EXAMPLES_DIR) / name);
}

// What the program makes of the loose file, read back.
bytes loose(const std::string& prog, const bytes& in, const char* name, const char* out) {
    temp_dir d;
    write_file(d / name, in);
    const auto r = run(prog, {"-q", name}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return read_file(d / out);
}

const bytes mod = example("tune.mod");
const bytes wave = example("tone.wav");
// Converted once, before the tests start, and then used both as an input for kstdump and kst2mod
// and as the result expected of kstconv. It needs kstconv and mod to be set already, so it has to
// stay below them.
const bytes module = loose(kstconv, mod, "tune.mod", "tune.KST");

// A MOD's header and no more than zeros: larger than any MOD, yet a MOD by
// its first bytes.
bytes large_mod() {
    bytes b = mod;
    // 4200000 is 70148 bytes past the limit of 4129852 that the messages below quote. The zeros
    // also pack very small, which lets the same bytes serve as the bomb.
    b.resize(4'200'000, 0);
    return b;
}
bytes large_module() {
    bytes b = module;
    // The limit quoted for a module is 1132787 bytes, so this is 67213 over. It stays below the
    // limit for a MOD, but kstconv passes it over for its kind and not for its size.
    b.resize(1'200'000, 0);
    return b;
}

// The order matters: the notes on standard error list members as they stand here, and kstdump's
// array follows it too. A member added here changes the lists and counts expected of each program
// in the first test, and perhaps its outputs.
std::vector<packed_member> members() {
    const bytes text = {'r', 'e', 'a', 'd', ' ', 'm', 'e', '\n'};
    return {
        {"songs/tune.mod", mod},
        {"../../evil.mod", mod},
        {"/etc/abs.mod", mod},
        {"readme.txt", text},
        {"tone.wav", wave},
        {"tune.KST", module},
        {"inner.zip", make_pack(pack_kind::zip, {{"in.mod", mod}})},
        {"big.mod", large_mod()},
        {"big.KST", large_module()},
    };
}

struct kind_row {
    pack_kind kind;
    const char* file;
};

// The file name is both what the archive is saved as and what replaces "@" in the expected
// messages. The kinds that pack a single file without an archive have a test of their own further
// down.
const kind_row kinds[] = {
    {pack_kind::zip, "pack.zip"},         {pack_kind::sevenz, "pack.7z"},
    {pack_kind::tar, "pack.tar"},         {pack_kind::tar_gz, "pack.tar.gz"},
    {pack_kind::tar_bz2, "pack.tar.bz2"}, {pack_kind::tar_xz, "pack.tar.xz"},
    {pack_kind::lha, "pack.lzh"},
};

// One program's expectations, the same for each archive kind. The path is a reference, so it must
// be bound to one of the constants above and not to a temporary string.
struct tool_row {
    const std::string& path;
    const char* name;
    std::vector<std::string> outputs;
    // One value is enough for several outputs because the members a program accepts hold the same
    // song: kstconv's three MODs differ in their paths alone.
    bytes expected; // each output's bytes
    // The lines on standard error, "@" for the archive's name.
    std::vector<std::string> err;
    std::string summary; // on standard output, the last line
};

// With the name pack.7z, "kstconv: @:big.mod" becomes "kstconv: pack.7z:big.mod". The text put in
// is not searched again, so an "@" in the name would do no harm.
std::string with_name(const std::string& s, const std::string& name) {
    std::string o;
    for (char c : s) o += c == '@' ? name : std::string(1, c);
    return o;
}

// A newline ends a line and does not start another: "a\nb\n" and "a\nb" both give two lines, while
// "a\n\n" gives "a" and an empty one. Empty text gives no lines at all, so back() may be called on
// the result only once it is known to hold something.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> l;
    std::size_t at = 0;
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
        l.push_back(s.substr(at, nl - at));
    if (at < s.size()) l.push_back(s.substr(at));
    return l;
}

// Starts with the colon so that it can follow "@" directly. The three writing programs share this
// wording, since a nested archive is refused whatever it may hold.
const std::string nested = ":inner.zip: it is a zip file inside an archive, which is not opened; "
                           "unpack it first";

TEST(Archives, EachKindIsAFolderOfInputsToEachProgram) {
    // The nine members split into those counted as files and those merely noted as another kind.
    // For kstconv, 3 converted and 2 refused (inner.zip and big.mod) make 5 files, and the other 4
    // are in the note. PCMPREP has 2 and 7, kst2mod 3 and 6.
    const tool_row tools[] = {
        {kstconv,
         "kstconv",
         {"abs.KST", "evil.KST", "tune.KST"},
         module,
         {"kstconv: @" + nested,
          "kstconv: @:big.mod: it is 4200000 bytes unpacked, and no MOD is larger than 4129852 "
          "bytes; it is not unpacked",
          "kstconv: @: 4 members are no MOD: readme.txt, tone.wav, tune.KST, big.KST"},
         "kstconv: 5 files: 3 converted, 2 refused"},
        {pcmprep,
         "PCMPREP",
         {"tone.GUS"},
         loose(pcmprep, wave, "tone.wav", "tone.GUS"),
         {"PCMPREP: @:tone.wav: 11025 Hz, 16-bit mono: converted as it stands",
          "PCMPREP: @" + nested,
          "PCMPREP: @: 7 members are no WAVE file: songs/tune.mod, ../../evil.mod, /etc/abs.mod, "
          "readme.txt, tune.KST, big.mod, big.KST"},
         "PCMPREP: 2 files: 1 converted, 1 refused"},
        {kst2mod,
         "kst2mod",
         {"tune.MOD"},
         loose(kst2mod, module, "tune.KST", "tune.MOD"),
         {"kst2mod: @" + nested,
          "kst2mod: @:big.KST: it is 1200000 bytes unpacked, and no module is larger than 1132787 "
          "bytes; it is not unpacked",
          "kst2mod: @: 6 members are no module: songs/tune.mod, ../../evil.mod, /etc/abs.mod, "
          "readme.txt, tone.wav, big.mod"},
         "kst2mod: 3 files: 1 converted, 2 refused"},
    };
    for (const kind_row& k : kinds) {
        // Packed once for each kind and written afresh for each program, so the three programs
        // read identical bytes.
        const bytes pack = make_pack(k.kind, members());
        for (const tool_row& t : tools) {
            SCOPED_TRACE(std::string(t.name) + " " + k.file);
            temp_dir d;
            // The program works one level below the temporary folder, which leaves room to notice
            // a stray file: one written beside "in" would be found by the walk below and listed as
            // "../name", which no expected list contains.
            fs::create_directories(d / "in");
            write_file(d / "in" / k.file, pack);
            const auto r = run(t.path, {k.file}, d / "in");
            // The nested archive is refused in each case, and one refusal is enough for status 1
            // even though other members were converted.
            EXPECT_EQ(r.status, 1);
            // Outputs beside the archive, and nowhere else: not where a
            // member's path points.
            std::vector<std::string> want = t.outputs;
            // The archive itself must still be there afterwards. Both lists are sorted because a
            // directory walk has no set order.
            want.push_back(k.file);
            std::sort(want.begin(), want.end());
            std::vector<std::string> there;
            for (const auto& e : fs::recursive_directory_iterator(d.path()))
                if (e.is_regular_file())
                    there.push_back(e.path().lexically_relative(d / "in").generic_string());
            std::sort(there.begin(), there.end());
            EXPECT_EQ(there, want);
            for (const std::string& o : t.outputs)
                if (fs::exists(d / "in" / o)) {
                    EXPECT_EQ(read_file(d / "in" / o), t.expected) << o;
                }
            std::vector<std::string> err;
            for (const std::string& l : t.err) err.push_back(with_name(l, k.file));
            // Whole lines are compared in order, so an extra message, a missing one or two
            // exchanged ones fail here.
            EXPECT_EQ(lines_of(r.err), err);
            const auto out = lines_of(r.out);
            // Has to stop the test, since back() on an empty vector is undefined.
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), t.summary);
        }
    }
}

TEST(Archives, KstdumpShowsEachModuleOfAnArchiveInOneArray) {
    temp_dir d;
    write_file(d / "pack.zip", make_pack(pack_kind::zip, members()));
    const auto r = run(kstdump, {"--json", "pack.zip"}, d.path());
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\n]\n");
    std::vector<std::string> files;
    for (const std::string& l : lines_of(r.out)) {
        // The text searched for is 9 characters long, so the value starts at at + 9 and runs to
        // the next quote. This takes one name from a line and relies on the names holding no quote
        // of their own.
        const std::size_t at = l.find("\"file\": \"");
        if (at != std::string::npos)
            files.push_back(l.substr(at + 9, l.find('"', at + 9) - at - 9));
    }
    // Members kstdump cannot show, the nested archive and the oversized module, still have their
    // place in the array, in the archive's order. Members of other kinds do not.
    EXPECT_EQ(files, (std::vector<std::string>{"pack.zip:tune.KST", "pack.zip:inner.zip",
                                               "pack.zip:big.KST"}));
    // And one module alone is one document, as for a file.
    write_file(d / "one.tar", make_pack(pack_kind::tar, {{"a.KST", module}}));
    const auto one = run(kstdump, {"--json", "one.tar"}, d.path());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.substr(0, 1), "[") << "an archive's members make an array";
}

// gzip, bzip2 and xz hold one file and no name: song.mod.gz is song.mod.
TEST(Archives, ASinglePackedSongIsTheSongItHolds) {
    const struct {
        pack_kind kind;
        const char* file;
    } rows[] = {{pack_kind::gz, "song.mod.gz"},
                {pack_kind::bz2, "song.mod.bz2"},
                {pack_kind::xz, "song.mod.xz"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        temp_dir d;
        // The packed content is called "data" here, yet the output must be song.KST: the name
        // comes from the file on disk, less .gz and then .mod.
        write_file(d / row.file, make_pack(row.kind, {{"data", mod}}));
        const auto r = run(kstconv, {row.file}, d.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(d / "song.KST"), module);
    }
    // -u names it by the name without its packer's extension: an Amiga
    // song's title.
    temp_dir d;
    // Without .gz the name is mod.title, where "mod" stands in front as the kind and "title" is
    // the song's name, hence title.KST.
    write_file(d / "mod.title.gz", make_pack(pack_kind::gz, {{"data", mod}}));
    const auto u = run(kstconv, {"-u", "mod.title.gz"}, d.path());
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_TRUE(fs::exists(d / "title.KST"));
}

TEST(Archives, WhatAPackedFileCannotBeIsSaid) {
    const bytes text = {'n', 'o', 't', 'e', 's', '\n'};
    const struct {
        const char* what;
        const char* file;
        bytes pack;
        std::string err;
    } rows[] = {
        {"a packed text", "notes.txt.gz", make_pack(pack_kind::gz, {{"data", text}}),
         "kstconv: notes.txt.gz: it holds no MOD\n"},
        // A few KiB that unpack past the largest MOD: refused by its name,
        // with no size told to go by.
        {"a bomb", "bomb.mod.gz", make_pack(pack_kind::gz, {{"data", large_mod()}}),
         "kstconv: bomb.mod.gz: it unpacks to more than 4129852 bytes, and no MOD is larger than "
         "4129852 bytes; it is not unpacked\n"},
        {"an encrypted member", "locked.zip",
         make_pack(pack_kind::zip_locked, {{"tune.mod", mod}, {"b.mod", mod}}),
         "kstconv: locked.zip:tune.mod: it is encrypted; unpack it with its password first\n"
         "kstconv: locked.zip:b.mod: it is encrypted; unpack it with its password first\n"},
        {"an empty archive", "empty.zip", make_pack(pack_kind::zip, {}),
         "kstconv: empty.zip: it holds no MOD: it is empty\n"},
        {"only other kinds", "other.zip",
         make_pack(pack_kind::zip, {{"a.txt", text}, {"b.wav", wave}}),
         "kstconv: other.zip: it holds no MOD (2 members are no MOD: a.txt, b.wav)\n"},
        {"a zip cut short", "cut.zip",
         [] {
             // A zip keeps its directory of members at the end, so the first 40 bytes hold the
             // start of a member and no directory.
             bytes b = make_pack(pack_kind::zip, {{"a.txt", bytes(5000, 'a')}});
             b.resize(40);
             return b;
         }(),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir d;
        write_file(d / row.file, row.pack);
        // Shows that the files on disk are small, the bomb included: its 4200000 bytes must pack
        // into less than 65536. A refusal for size can then come only from what is unpacked.
        ASSERT_LT(row.pack.size(), 64u * 1024);
        const auto r = run(kstconv, {row.file}, d.path());
        EXPECT_EQ(r.status, 1);
        if (!row.err.empty()) {
            EXPECT_EQ(r.err, row.err);
        } else {
            // A row without a text of its own is held to the start of the message alone. rfind
            // with position 0 tests just the beginning of the string, so 0 means that it starts
            // this way.
            EXPECT_EQ(r.err.rfind(std::string("kstconv: ") + row.file + ": it ", 0), 0u) << r.err;
        }
        // The input is the folder's sole entry afterwards: a refused file leaves neither an output
        // nor a temporary file.
        EXPECT_EQ(d.entries(), std::vector<std::string>{row.file});
    }
}

// Many names, so the note lists eight and counts the rest.
TEST(Archives, TheNoteOfMembersLeftOutCountsWhatItDoesNotName) {
    std::vector<packed_member> ms = {{"a.mod", mod}};
    // From 'a' up to but not including 'k' makes ten text files, two more than the note names.
    for (char c = 'a'; c < 'k'; ++c) ms.push_back({std::string(1, c) + ".txt", {'x', '\n'}});
    temp_dir d;
    write_file(d / "p.zip", make_pack(pack_kind::zip, ms));
    const auto r = run(kstconv, {"-q", "p.zip"}, d.path());
    // Members of another kind are no failure when at least one song was converted, unlike the
    // refused members in the tests above.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "-q hushes the note";
    // The comma expression creates the folder before run is entered, and then yields the working
    // folder. Writing into "out" keeps this run clear of the a.KST that the first one left beside
    // the archive.
    const auto v =
        run(kstconv, {"-d", "out", "p.zip"}, (fs::create_directory(d / "out"), d.path()));
    EXPECT_EQ(v.err, "kstconv: p.zip: 10 members are no MOD: a.txt, b.txt, c.txt, d.txt, e.txt, "
                     "f.txt, g.txt, h.txt and 2 more\n");
    EXPECT_TRUE(fs::exists(d / "out" / "a.KST"));
}

// The rules of a collection converted again and again hold for members.
TEST(Archives, MembersKeepTheRulesOfACollection) {
    bytes other = mod;
    other[0] ^= 0x20; // another title: another song
    temp_dir d;
    // Both song.mod members lead to song.KST, since a member's folder plays no part in the
    // output's name. The third name is longer than eight characters and is cut to beyond_t.
    write_file(d / "p.zip", make_pack(pack_kind::zip, {{"x/song.mod", mod},
                                                       {"y/song.mod", other},
                                                       {"y/beyond_the_sky.mod", mod}}));
    fs::create_directory(d / "out");
    // Two members of one name: the second is taken, as for loose files.
    auto r = run(kstconv, {"-d", "out", "p.zip"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kstconv: p.zip:y/song.mod: "), std::string::npos) << r.err;
    EXPECT_EQ(lines_of(r.out).back(), "kstconv: 3 files: 2 converted, 1 name taken");
    // Cleared so that the -u run starts with no outputs; otherwise the files of the first run
    // would have a say in the names it picks.
    fs::remove_all(d / "out");
    fs::create_directory(d / "out");
    // -u: a name of its own; run again, up to date.
    r = run(kstconv, {"-u", "-d", "out", "p.zip"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d / "out")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"beyond_t.KST", "song.KST", "song~1.KST"}));
    // The same call once more must find all three outputs again, song~1.KST included, and not go
    // on to new names.
    r = run(kstconv, {"-u", "-d", "out", "p.zip"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("p.zip:x/song.mod: up to date as out/song.KST"), std::string::npos)
        << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "kstconv: 3 files: 0 converted, 3 up to date");
    // -n and --dry-run write nothing more.
    const auto before = read_file(d / "out" / "song~1.KST");
    // Without -u the second song.mod maps to the plain song.KST again and not to song~1.KST, which
    // is why two lines name the same output. -n makes an existing output "kept" where it was "name
    // taken" above.
    r = run(kstconv, {"-n", "--dry-run", "-d", "out", "p.zip"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "p.zip:x/song.mod: out/song.KST is there already, kept\n"
                     "p.zip:y/song.mod: out/song.KST is there already, kept\n"
                     "p.zip:y/beyond_the_sky.mod: out/beyond_t.KST is there already, kept\n"
                     "kstconv: 3 files: 0 would be converted, 3 kept\n");
    EXPECT_EQ(read_file(d / "out" / "song~1.KST"), before);
}

TEST(Archives, StandardInputIsAFileOrAnArchive) {
    temp_dir d;
    write_file(d / "song.mod", mod);
    write_file(d / "song.mod.gz", make_pack(pack_kind::gz, {{"data", mod}}));
    write_file(d / "p.zip", make_pack(pack_kind::zip, {{"a.mod", mod}, {"b.mod", mod}}));
    write_file(d / "tune.KST", module);
    // A shell is needed for the pipes and redirections. Where the command is a pipeline, its
    // status is that of the last program, which is kstconv in the ones below.
    const auto sh = [&](const std::string& cmd) { return run("/bin/sh", {"-c", cmd}, d.path()); };
    // Quoted so that a space in the path does not split it into two words.
    const std::string k = "'" + kstconv + "'";
    auto r = sh("gzip -dc song.mod.gz | " + k + " -c - > piped.KST");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(d / "piped.KST"), module);
    r = sh(k + " -o named.KST - < song.mod");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(d / "named.KST"), module);
    r = sh(k + " -c song.mod.gz > c.KST");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(d / "c.KST"), module);
    // An archive on standard input: its members into the folder given.
    fs::create_directory(d / "out");
    // The archive has no name here, but its members do, so -d is enough to place a.KST and b.KST.
    r = sh(k + " -q -d out - < p.zip");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(d / "out" / "a.KST"), module);
    EXPECT_EQ(read_file(d / "out" / "b.KST"), module);
    // -c takes one song: the archive's second is refused, not appended.
    r = sh(k + " -c p.zip > one.KST");
    EXPECT_EQ(r.status, 1);
    // Equal to one whole module: the first song is written in full before the second is refused,
    // and the status is 1 all the same.
    EXPECT_EQ(read_file(d / "one.KST"), module);
    EXPECT_EQ(r.err, "kstconv: p.zip:b.mod: -c and -o write one output, which the first MOD of "
                     "the archive has had; -d DIR writes each\n");
    // No output named for a song on standard input.
    r = sh(k + " - < song.mod");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kstconv: -: standard input gives no name to the output; -c or -o FILE says "
                     "where it goes\n");
    r = sh("'" + kstdump + "' - < tune.KST");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("tune"), std::string::npos);
    r = sh("'" + kst2mod + "' -c - < tune.KST > back.mod");
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared with what kst2mod makes of the same module as a loose file, not with the MOD it
    // first came from.
    EXPECT_EQ(read_file(d / "back.mod"), loose(kst2mod, module, "tune.KST", "tune.MOD"));
    // More than the largest MOD on standard input.
    r = sh("head -c 4200000 /dev/zero | " + k + " -c - > /dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kstconv: -: it is more than 4129852 bytes, and no MOD is larger\n");
}

} // namespace
