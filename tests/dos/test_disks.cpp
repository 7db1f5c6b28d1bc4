// The DOS programs on the disks DOS users have: FAT floppy and hard-disk
// images and a CD drive in DOSBox. Patterns, read-only files, a full disk,
// a full root folder, a read-only drive with and without an output folder,
// and Ctrl-Break; each output checked against the host build's.
#include "banners.h"
#include "dosbox.h"
#include "fatimage.h"
#include "modbuilder.h"
#include "run.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using dostest::fat_image;
using bytes = std::vector<std::uint8_t>;
using files = std::map<std::string, bytes>;

const std::string host_kstconv = program("KST_KSTCONV", KSTCONV_PATH);
const std::string host_pcmprep = program("KST_PCMPREP", PCMPREP_PATH);
const std::string host_kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
const std::string converting = "converting... please wait !\n";
using dostest::crlf;

#define SKIP_WITHOUT_DOS_DISKS()                                                                   \
    do {                                                                                           \
        std::string why = dostest::unavailable();                                                  \
        if (why.empty()) why = fat_image::unavailable();                                           \
        if (!why.empty()) {                                                                        \
            if (dostest::required()) FAIL() << why;                                                \
            GTEST_SKIP() << why;                                                                   \
        }                                                                                          \
    } while (0)

// "S3.MOD": built with += , which GCC 12's -Wrestrict does not misread.
std::string numbered(const char* prefix, int n, const char* suffix = "") {
    std::string s = prefix;
    s += std::to_string(n);
    s += suffix;
    return s;
}

bytes song(int variant) {
    mod_builder b;
    b.title(numbered("disk song ", variant)).orders({0, 1});
    b.sample(1, "lead", 3000 + 100 * variant, 64, 100, 500).sample(2, "bass", 2000, 40);
    for (int row = 0; row < 64; row += 4)
        b.cell(row % 4, row, (row + variant) % 2,
               {0x11, 0xAC, 0x0C, static_cast<std::uint8_t>(row)});
    return b.bytes();
}

// A song whose conversion takes many timer ticks in DOSBox: its samples
// fill the card's memory.
bytes long_song() {
    mod_builder b;
    for (int n = 1; n <= 16; ++n) b.sample(n, numbered("s", n), 65534);
    for (int p = 0; p < 32; ++p) b.order(p, static_cast<std::uint8_t>(p));
    return b.bytes();
}

bytes wave(std::size_t n, std::uint32_t seed) {
    bytes f = wavetest::wave_header(n);
    const bytes d = wavetest::noise(n, seed);
    f.insert(f.end(), d.begin(), d.end());
    return f;
}

// What the host build writes for one input.
bytes host_output(const std::string& prog, const bytes& input, const char* ext) {
    temp_dir d;
    write_file(d / "IN.X", input);
    run(prog, {"IN.X"}, d.path());
    return read_file(d / (std::string("IN") + ext));
}

// The host's stderr for inputs in a folder of their own.
run_result host_run(const std::string& prog, const std::vector<std::pair<std::string, bytes>>& in,
                    const std::vector<std::string>& args) {
    temp_dir d;
    for (const auto& [name, data] : in) write_file(d / name, data);
    return run(prog, args, d.path());
}

bool has_temporary(const files& f) {
    for (const auto& [name, data] : f)
        if (name.starts_with("~KST")) return true;
    return false;
}

TEST(DosDisks, PatternsConvertEachMatchAndTouchNothingElse) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");

    // The floppy where `KSTCONV *.MOD` once wrote a file named *.KST over
    // MYSONG.KST.
    fat_image a(root / "a.img", fat_image::floppy);
    const bytes mysong(5000, 0xAA), other = wavetest::noise(700, 3);
    a.put("MYSONG.KST", mysong);
    a.put("NEW.MOD", song(1));
    a.put("OTHER.GUS", other);
    a.put("X.WAV", wave(3001, 4));
    a.put("TUNE.MOD", song(2));
    a.put("SONG.MOD", song(3));
    a.put("SONG.NST", song(4));
    dos.mount(a.mount('A'));
    // The hard disk with two older modules, which a pattern once left
    // behind as "*.KST: Permission denied" and a ~KST....OLD file.
    fat_image e(root / "e.img", fat_image::hard_disk);
    const bytes c8 = mod_builder().tag("8CHN").bytes();
    e.put("A.MOD", song(5));
    e.put("A.KST", bytes(9000, 1));
    e.put("B.MOD", song(6));
    e.put("B.KST", bytes(100, 2));
    e.put("C8.MOD", c8);
    dos.mount(e.mount('E'));

    const auto r_mod = dos.add_at("A:\\", "KSTCONV.EXE", {"*.MOD"});
    const auto r_wav = dos.add_at("A:\\", "PCMPREP.EXE", {"*.WAV"});
    const auto r_none = dos.add_at("A:\\", "KSTCONV.EXE", {"*.XM"});
    const auto r_one = dos.add_at("A:\\", "KSTCONV.EXE", {"T?NE.MOD"});
    const auto r_twice = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.*"});
    const auto r_disk = dos.add_at("E:\\", "KSTCONV.EXE", {"*.MOD"});
    const auto r = dos.run();

    {
        SCOPED_TRACE("*.MOD on the floppy");
        EXPECT_EQ(r[r_mod].status, 0) << r[r_mod].err;
        // NEW, TUNE and SONG, each on a line of its own but the last.
        EXPECT_EQ(r[r_mod].out,
                  crlf(converting + converting + converting + "kstconv: 3 files: 3 converted\n"));
        EXPECT_EQ(r[r_mod].err, "");
    }
    {
        SCOPED_TRACE("*.WAV");
        EXPECT_EQ(r[r_wav].status, 0) << r[r_wav].err;
        EXPECT_EQ(r[r_wav].err,
                  crlf("PCMPREP: X.WAV: 22050 Hz, 16-bit mono: converted as it stands\n"));
    }
    {
        SCOPED_TRACE("a pattern that matches nothing");
        EXPECT_EQ(r[r_none].status, 1);
        EXPECT_EQ(r[r_none].out, crlf("File not found !\n"));
        EXPECT_EQ(r[r_none].err, crlf("kstconv: *.XM: No such file or directory\n"));
    }
    {
        SCOPED_TRACE("T?NE.MOD");
        EXPECT_EQ(r[r_one].status, 0) << r[r_one].err;
        EXPECT_EQ(r[r_one].out, crlf(converting));
    }
    {
        // SONG.KST came from SONG.MOD in the first run already; here it is
        // written again, and the second song must not replace it.
        SCOPED_TRACE("SONG.*");
        EXPECT_EQ(r[r_twice].status, 1);
        EXPECT_EQ(r[r_twice].out,
                  crlf(converting + "kstconv: 3 files: 1 converted, 2 names taken\n"));
        EXPECT_EQ(r[r_twice].err,
                  crlf("kstconv: SONG.NST: its output name SONG.KST was already written from "
                       "SONG.MOD (/U gives it a name of its own)\n"
                       "kstconv: SONG.KST: its output name SONG.KST is the file itself\n"));
    }
    const files fa = a.files();
    EXPECT_EQ(fa.size(), 11u) << "nothing but the inputs and their outputs";
    EXPECT_EQ(fa.at("MYSONG.KST"), mysong);
    EXPECT_EQ(fa.at("OTHER.GUS"), other);
    EXPECT_EQ(fa.at("NEW.KST"), host_output(host_kstconv, song(1), ".KST"));
    EXPECT_EQ(fa.at("TUNE.KST"), host_output(host_kstconv, song(2), ".KST"));
    EXPECT_EQ(fa.at("SONG.KST"), host_output(host_kstconv, song(3), ".KST"));
    EXPECT_EQ(fa.at("X.GUS"), host_output(host_pcmprep, wave(3001, 4), ".GUS"));

    {
        SCOPED_TRACE("*.MOD on the hard disk, one of them refused");
        const run_result host =
            host_run(host_kstconv, {{"A.MOD", song(5)}, {"B.MOD", song(6)}, {"C8.MOD", c8}},
                     {"A.MOD", "B.MOD", "C8.MOD"});
        EXPECT_EQ(r[r_disk].status, 1);
        EXPECT_EQ(r[r_disk].out,
                  crlf(converting + converting + "kstconv: 3 files: 2 converted, 1 refused\n"));
        EXPECT_EQ(r[r_disk].err, crlf(host.err));
        const files fe = e.files();
        EXPECT_EQ(fe.size(), 5u);
        EXPECT_FALSE(has_temporary(fe));
        EXPECT_EQ(fe.at("A.KST"), host_output(host_kstconv, song(5), ".KST"));
        EXPECT_EQ(fe.at("B.KST"), host_output(host_kstconv, song(6), ".KST"));
    }
}

TEST(DosDisks, ReadOnlyOutputsAreLeftAsTheyAre) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    const bytes old_kst(4000, 7), old_gus(300, 8);
    a.put("SONG.MOD", song(1));
    a.put("SONG.KST", old_kst);
    a.read_only("SONG.KST");
    a.put("A.WAV", wave(500, 1));
    a.put("A.GUS", old_gus);
    a.read_only("A.GUS");
    // KST2MOD replaces no MOD at all: a read-only one is one that exists.
    const bytes old_mod(2500, 6);
    a.put("TUNE.KST", host_output(host_kstconv, song(2), ".KST"));
    a.put("TUNE.MOD", old_mod);
    a.read_only("TUNE.MOD");
    dos.mount(a.mount('A'));
    const auto r_kst = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.MOD"});
    const auto r_gus = dos.add_at("A:\\", "PCMPREP.EXE", {"A.WAV"});
    const auto r_mod = dos.add_at("A:\\", "KST2MOD.EXE", {"TUNE.KST"});
    const auto r = dos.run();

    EXPECT_EQ(r[r_kst].status, 1);
    EXPECT_EQ(r[r_kst].out, "");
    EXPECT_EQ(r[r_kst].err,
              crlf("kstconv: SONG.MOD: SONG.KST is read-only; it is left as it is\n"));
    EXPECT_EQ(r[r_gus].status, 1);
    EXPECT_EQ(r[r_gus].out, "");
    EXPECT_EQ(r[r_gus].err, crlf("PCMPREP: A.WAV: A.GUS is read-only; it is left as it is\n"));
    EXPECT_EQ(r[r_mod].status, 1);
    EXPECT_EQ(r[r_mod].out, "");
    EXPECT_EQ(r[r_mod].err,
              crlf("kst2mod: TUNE.KST: TUNE.MOD already exists; it is left as it is\n"));
    const files f = a.files();
    EXPECT_EQ(f.size(), 6u);
    EXPECT_EQ(f.at("SONG.KST"), old_kst);
    EXPECT_EQ(f.at("A.GUS"), old_gus);
    EXPECT_EQ(f.at("TUNE.MOD"), old_mod);
    EXPECT_TRUE(a.is_read_only("SONG.KST"));
    EXPECT_TRUE(a.is_read_only("A.GUS"));
    EXPECT_TRUE(a.is_read_only("TUNE.MOD"));
}

// A floppy with room for less than one more output: with an older output
// on it, the new one would fit once the old one were gone.
TEST(DosDisks, AFullDiskOrRootFolderKeepsWhatWasThere) {
    SKIP_WITHOUT_DOS_DISKS();
    // The room the output needed more than, in the disk's whole clusters,
    // which tells whether removing the old one would have freed enough.
    auto full = [](const std::string& head, const char* noun, std::size_t room, bool old) {
        return head + ": No space left on device; the new " + noun + " needs more than the " +
               std::to_string(room / 512 * 512) + " bytes free" +
               (old ? " beside the old one" : "") + "\n";
    };
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    const bytes module = host_output(host_kstconv, song(1), ".KST");
    const bytes old_kst = host_output(host_kstconv, song(2), ".KST");
    const bytes sample = wave(20000, 5), old_gus(15000, 9);

    struct disk {
        const char* what;
        char drive;
        std::vector<std::pair<std::string, bytes>> in;
        std::uint64_t room; // free bytes left beside them
        int entries;        // empty files added to fill the root folder
        std::string program, arg, out, err;
    };
    const std::vector<disk> disks = {
        {"replacing a module",
         'A',
         {{"SONG.MOD", song(1)}, {"SONG.KST", old_kst}},
         module.size() - 3000,
         0,
         "KSTCONV.EXE",
         "SONG.MOD",
         converting,
         full("kstconv: SONG.KST", "module", module.size() - 3000, true)},
        {"a new module",
         'B',
         {{"SONG.MOD", song(1)}},
         module.size() - 3000,
         0,
         "KSTCONV.EXE",
         "SONG.MOD",
         converting,
         full("kstconv: SONG.KST", "module", module.size() - 3000, false)},
        {"replacing a .GUS file",
         'F',
         {{"A.WAV", sample}, {"A.GUS", old_gus}},
         10000,
         0,
         "PCMPREP.EXE",
         "A.WAV",
         "",
         full("PCMPREP: A.GUS", ".GUS file", 10000, true)},
        // 223 files and the song: the root's 224 entries are taken.
        {"a full root folder",
         'G',
         {{"SONG.MOD", song(1)}},
         0,
         223,
         "KSTCONV.EXE",
         "SONG.MOD",
         "",
         "kstconv: SONG.KST: the folder is full (a floppy's root holds 224 entries)\n"}};

    std::vector<std::unique_ptr<fat_image>> images;
    std::vector<std::size_t> runs;
    for (const disk& d : disks) {
        images.push_back(std::make_unique<fat_image>(root / (std::string(1, d.drive) + ".img"),
                                                     fat_image::floppy));
        fat_image& img = *images.back();
        for (const auto& [name, data] : d.in) img.put(name, data);
        for (int i = 0; i < d.entries; ++i) img.put(numbered("E", i, ".TXT"), {});
        if (d.room) {
            // The filler takes all but the room, in whole 512-byte clusters.
            img.put("FILLER", bytes(img.free_bytes() - d.room / 512 * 512, 0x55));
        }
        dos.mount(img.mount(d.drive));
        runs.push_back(dos.add_at(std::string(1, d.drive) + ":\\", d.program, {d.arg}));
    }
    const auto r = dos.run();

    for (std::size_t i = 0; i < disks.size(); ++i) {
        const disk& d = disks[i];
        SCOPED_TRACE(d.what);
        const dostest::dos_result& res = r[runs[i]];
        EXPECT_EQ(res.status, 1);
        std::string out = d.out;
        if (d.program == "PCMPREP.EXE" && d.entries == 0) {
            temp_dir t;
            out = run(host_pcmprep, {"--version"}, t.path()).out + "converting...\n";
        }
        EXPECT_EQ(res.out, crlf(out));
        EXPECT_EQ(res.err, crlf(d.err));
        const files f = images[i]->files();
        EXPECT_EQ(f.size(), d.in.size() + (d.room ? 1 : 0) + static_cast<std::size_t>(d.entries))
            << "nothing left behind";
        EXPECT_FALSE(has_temporary(f));
        for (const auto& [name, data] : d.in) EXPECT_EQ(f.at(name), data) << name;
    }
}

// DOSBox's FAT driver counts the writes on a disk with no free cluster as
// made, as its own COPY does: the size of the output tells, and the older
// module stays. (Its own session: DOSBox confuses more than four FAT
// images at once.)
TEST(DosDisks, AWriteTheDiskDidNotMakeIsCaught) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    const bytes old_kst(3000, 0x33);
    a.put("SONG.MOD", song(1));
    a.put("SONG.KST", old_kst);
    a.put("FILLER", bytes(a.free_bytes(), 0x55));
    ASSERT_EQ(a.free_bytes(), 0u);
    dos.mount(a.mount('A'));
    const auto run = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.MOD"});
    const auto r = dos.run();
    EXPECT_EQ(r[run].status, 1);
    EXPECT_EQ(r[run].out, crlf(converting));
    EXPECT_EQ(r[run].err, crlf("kstconv: SONG.KST: No space left on device; the new module needs "
                               "more than the 0 bytes free beside the old one\n"));
    const files f = a.files();
    EXPECT_EQ(f.at("SONG.KST"), old_kst);
    EXPECT_EQ(f.size(), 3u);
    EXPECT_FALSE(has_temporary(f));
}

// A file its user hid, or marked a system file, is replaced as any other,
// and nothing is left beside it.
TEST(DosDisks, AHiddenOrSystemOutputIsReplaced) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    a.put("SONG.MOD", song(1));
    a.put("SONG.KST", bytes(4000, 7));
    a.mark("SONG.KST", "+h +s");
    a.put("A.WAV", wave(500, 1));
    a.put("A.GUS", bytes(300, 8));
    a.mark("A.GUS", "+h");
    a.put("PLAIN.MOD", song(2));
    a.put("PLAIN.KST", bytes(10, 1));
    dos.mount(a.mount('A'));
    const auto r_kst = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.MOD"});
    const auto r_gus = dos.add_at("A:\\", "PCMPREP.EXE", {"A.WAV"});
    const auto r_plain = dos.add_at("A:\\", "KSTCONV.EXE", {"PLAIN.MOD"});
    const auto r = dos.run();
    for (const auto i : {r_kst, r_gus, r_plain}) EXPECT_EQ(r[i].status, 0) << r[i].err;
    const files f = a.files();
    EXPECT_EQ(f.at("SONG.KST"), host_output(host_kstconv, song(1), ".KST"));
    EXPECT_EQ(f.at("A.GUS"), host_output(host_pcmprep, wave(500, 1), ".GUS"));
    EXPECT_EQ(f.at("PLAIN.KST"), host_output(host_kstconv, song(2), ".KST"));
    // DOSBox's FAT driver answers a change of marks (function 4301h) as
    // made and makes none, so only the replacing itself shows here.
    EXPECT_EQ(f.size(), 6u);
    EXPECT_FALSE(has_temporary(f));
}

// A folder given as the file is said to be one, however it is spelled,
// as the host says it.
TEST(DosDisks, AFolderIsAFolderHoweverItIsNamed) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    a.folder("L1");
    a.folder("L1/SUB");
    a.put("L1/SONG.MOD", song(1));
    dos.mount(a.mount('A'));
    const std::vector<std::string> names = {"..", ".", "\\.", "A:.", "A:\\", "SUB", "\\L1"};
    std::vector<std::size_t> runs;
    for (const auto& n : names) runs.push_back(dos.add_at("A:\\L1", "KSTCONV.EXE", {n}));
    const auto r = dos.run();
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(r[runs[i]].status, 1);
        EXPECT_EQ(r[runs[i]].out, "");
        EXPECT_EQ(r[runs[i]].err, crlf("kstconv: " + names[i] + ": is a folder\n"));
    }
    EXPECT_EQ(a.files("L1").size(), 1u) << "nothing written";
}

// The root as the output folder, however DOS users spell it, on a floppy,
// a hard disk and a CD: "." at A:\ has no entry of its own to ask.
TEST(DosDisks, TheRootIsAnOutputFolderInEverySpelling) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    a.folder("L1");
    a.folder("L1/SUB");
    fat_image e(root / "e.img", fat_image::hard_disk);
    e.folder("MODS");
    const fs::path cd = root / "cd";
    fs::create_directories(cd);
    write_file(cd / "SONG.MOD", song(9));
    struct spelling {
        char drive;
        std::string at, input, folder;
    };
    const std::vector<spelling> spellings = {
        {'A', "A:\\", "S1.MOD", "."},
        {'A', "A:\\", "S2.MOD", "A:."},
        {'A', "A:\\", "S3.MOD", "\\."},
        {'A', "A:\\L1", "..\\S4.MOD", ".."},
        {'A', "A:\\L1\\SUB", "..\\..\\S5.MOD", "..\\.."},
        {'A', "A:\\L1", "..\\S6.MOD", "\\"},
        {'E', "E:\\", "S7.MOD", "."},
        {'E', "E:\\MODS", "..\\S8.MOD", ".."},
        {'E', "E:\\", "S9.MOD", "E:."},
    };
    std::vector<std::size_t> runs;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const spelling& sp = spellings[i];
        (sp.drive == 'A' ? a : e)
            .put(numbered("S", static_cast<int>(i) + 1, ".MOD"), song(static_cast<int>(i)));
        runs.push_back(dos.add_at(sp.at, "KSTCONV.EXE", {sp.input, sp.folder}));
    }
    dos.mount(a.mount('A'));
    dos.mount(e.mount('E'));
    dos.mount("MOUNT D \"" + cd.string() + "\" -t cdrom");
    const std::size_t on_cd = dos.add_at("D:\\", "KSTCONV.EXE", {"SONG.MOD", "."});
    const auto r = dos.run();
    const files fa = a.files(), fe = e.files();
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        const spelling& sp = spellings[i];
        SCOPED_TRACE(sp.at + "> KSTCONV " + sp.input + " " + sp.folder);
        EXPECT_EQ(r[runs[i]].status, 0) << r[runs[i]].err;
        EXPECT_EQ(r[runs[i]].err, "");
        const std::string out = numbered("S", static_cast<int>(i) + 1, ".KST");
        const files& f = sp.drive == 'A' ? fa : fe;
        ASSERT_TRUE(f.count(out)) << out;
        EXPECT_EQ(f.at(out), host_output(host_kstconv, song(static_cast<int>(i)), ".KST"));
    }
    EXPECT_EQ(r[on_cd].status, 2);
    EXPECT_EQ(r[on_cd].err,
              crlf("kstconv: .: the disk is read-only; give a folder on a disk that can be "
                   "written\n"));
}

// /DRYRUN says each file as the host's --dry-run says it, with /U too, and
// leaves the disk byte for byte as it was.
TEST(DosDisks, ADryRunSaysWhatTheHostsDoesAndWritesNothing) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    const std::vector<std::pair<std::string, bytes>> in = {
        {"A.MOD", song(1)},
        {"B.MOD", song(2)},
        {"B.KST", bytes(900, 0x42)},
        {"C.MOD", song(3)},
        {"C.KST", host_output(host_kstconv, song(3), ".KST")},
        {"T.WAV", wave(3000, 4)}};
    fat_image a(root / "a.img", fat_image::floppy);
    for (const auto& [name, data] : in) a.put(name, data);
    dos.mount(a.mount('A'));
    struct step {
        std::string program;
        std::vector<std::string> dos_args, host_args;
    };
    const std::vector<step> steps = {
        {"KSTCONV.EXE", {"*.MOD", "/DRYRUN"}, {"--dry-run", "A.MOD", "B.MOD", "C.MOD"}},
        {"KSTCONV.EXE", {"/U/DRYRUN", "*.MOD"}, {"-u", "--dry-run", "A.MOD", "B.MOD", "C.MOD"}},
        {"PCMPREP.EXE", {"T.WAV", "/dryrun"}, {"--dry-run", "T.WAV"}},
    };
    std::vector<std::size_t> runs;
    for (const step& s : steps) runs.push_back(dos.add_at("A:\\", s.program, s.dos_args));
    const files before = a.files();
    const auto r = dos.run();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        SCOPED_TRACE(s.program + " " + s.dos_args[0]);
        const run_result host =
            host_run(s.program == "PCMPREP.EXE" ? host_pcmprep : host_kstconv, in, s.host_args);
        EXPECT_EQ(r[runs[i]].status, host.status) << r[runs[i]].err;
        EXPECT_EQ(r[runs[i]].out, crlf(host.out));
        EXPECT_EQ(r[runs[i]].err, crlf(host.err));
        EXPECT_NE(host.out.find("would"), std::string::npos) << host.out;
    }
    EXPECT_EQ(a.files(), before) << "nothing written";
}

// The command line as DOS users type it: switches run together and after
// a name, quotes taken off, the host's options refused, and a call of too
// few or too many names told why on standard error.
TEST(DosDisks, TheCommandLineAsDosUsersTypeIt) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    const bytes old(900, 0x42);
    a.put("T.MOD", song(1));
    a.put("T.KST", old);
    a.put("Q.MOD", song(2));
    a.put("N.WAV", bytes(3000, 0x81));
    dos.mount(a.mount('A'));
    const std::string usage = "usage: KSTCONV [/RETUNE] FILE.MOD [FOLDER]\n";
    struct step {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string err; // "@": it begins so; the rest is not compared
    };
    const std::vector<step> steps = {
        {"KSTCONV.EXE", {"/U/?"}, 0, ""},
        {"KSTCONV.EXE", {"T.MOD/U"}, 0, ""},
        {"KSTCONV.EXE", {"\"Q.MOD\""}, 0, ""},
        {"KSTCONV.EXE", {"-q", "Q.MOD"}, 2, "kstconv: unknown option -q\n" + usage},
        {"KSTCONV.EXE",
         {"--no-clobber", "Q.MOD"},
         2,
         "kstconv: unknown option --no-clobber\n" + usage},
        {"KSTCONV.EXE", {}, 2, "kstconv: no MOD named\n" + usage},
        {"KSTCONV.EXE",
         {"T.MOD", "A:\\", "Q.MOD"},
         2,
         "kstconv: Q.MOD: one name too many for the usage line\n" + usage},
        {"KSTDUMP.EXE",
         {"T.KST", "Q.KST"},
         2,
         "kstdump: Q.KST: one name too many for the usage line\nusage: KSTDUMP [/PATTERNS | "
         "/JSON] FILE.KST\n"},
        {"PCMPREP.EXE",
         {"N.WAV"},
         1,
         "PCMPREP: N.WAV: not a RIFF WAVE file; /RAW converts its bytes from offset 44 on all "
         "the same\n"},
    };
    std::vector<std::size_t> runs;
    for (const step& s : steps) runs.push_back(dos.add_at("A:\\", s.program, s.args));
    const auto r = dos.run();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        std::string line = s.program;
        for (const auto& arg : s.args) line += " " + arg;
        SCOPED_TRACE(line);
        EXPECT_EQ(r[runs[i]].status, s.status) << r[runs[i]].err;
        EXPECT_EQ(r[runs[i]].err, crlf(s.err));
        if (s.status == 2) {
            EXPECT_EQ(r[runs[i]].out, "");
        }
    }
    EXPECT_TRUE(r[runs[0]].out.starts_with(crlf(kstconv_banner))) << r[runs[0]].out;
    const files f = a.files();
    EXPECT_EQ(f.at("T.KST"), old) << "/U after the name: nothing replaced";
    ASSERT_TRUE(f.count("T~1.KST"));
    EXPECT_EQ(f.at("T~1.KST"), host_output(host_kstconv, song(1), ".KST"));
    ASSERT_TRUE(f.count("Q.KST"));
    EXPECT_EQ(f.at("Q.KST"), host_output(host_kstconv, song(2), ".KST"));
    EXPECT_FALSE(f.count("N.GUS"));
}

TEST(DosDisks, AReadOnlyDriveNeedsAnOutputFolder) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    const fs::path cd = root / "cd";
    fs::create_directories(cd);
    write_file(cd / "SONG.MOD", song(1));
    write_file(cd / "B.MOD", song(2));
    write_file(cd / "TONE.WAV", wave(4000, 6));
    dos.mount("MOUNT D \"" + cd.string() + "\" -t cdrom");
    fat_image e(root / "e.img", fat_image::hard_disk);
    e.folder("OUT");
    dos.mount(e.mount('E'));

    struct step {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // Each in a folder C:\Tn of its own, n its place here.
    const std::vector<step> steps = {
        {"KSTCONV.EXE",
         {"D:\\SONG.MOD"},
         1,
         "",
         "kstconv: D:\\SONG.KST: the disk is read-only; give an output folder\n"},
        {"PCMPREP.EXE",
         {"D:\\TONE.WAV"},
         1,
         "",
         "PCMPREP: D:\\TONE.GUS: the disk is read-only; give an output folder\n"},
        {"KSTCONV.EXE", {"D:\\SONG.MOD", "C:\\T2"}, 0, converting, ""},
        {"PCMPREP.EXE",
         {"D:\\TONE.WAV", "C:\\T3\\"},
         0,
         "@converting...\n",
         "PCMPREP: D:\\TONE.WAV: 22050 Hz, 16-bit mono: converted as it stands\n"},
        {"KSTCONV.EXE",
         {"D:\\*.MOD", "E:\\OUT\\"},
         0,
         converting + converting + "kstconv: 2 files: 2 converted\n",
         ""},
        {"KSTCONV.EXE", {"D:\\SONG.MOD", "."}, 0, converting, ""},
        // An output folder on the CD is refused before anything is read.
        {"KSTCONV.EXE",
         {"D:\\SONG.MOD", "D:\\"},
         2,
         "",
         "kstconv: D:\\: the disk is read-only; give a folder on a disk that can be written\n"},
        {"PCMPREP.EXE",
         {"D:\\*.WAV", "D:\\"},
         2,
         "",
         "PCMPREP: D:\\: the disk is read-only; give a folder on a disk that can be written\n"},
        {"KSTCONV.EXE",
         {"D:\\SONG.MOD", "C:\\NOPE"},
         2,
         "",
         "kstconv: C:\\NOPE: No such file or directory\n"},
        {"KSTCONV.EXE",
         {"D:\\SONG.MOD", "D:\\B.MOD"},
         2,
         "",
         "kstconv: D:\\B.MOD: Not a directory\n"},
    };
    std::vector<fs::path> dirs;
    for (const step& s : steps) dirs.push_back(dos.add(s.program, s.args));
    const auto r = dos.run();

    const std::string banner = [] {
        temp_dir t;
        return run(host_pcmprep, {"--version"}, t.path()).out;
    }();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const step& s = steps[i];
        SCOPED_TRACE(s.program + " " + s.args[0] + (s.args.size() > 1 ? " " + s.args[1] : ""));
        EXPECT_EQ(r[i].status, s.status) << r[i].err;
        EXPECT_EQ(r[i].out, crlf(s.out[0] == '@' ? banner + s.out.substr(1) : s.out));
        EXPECT_EQ(r[i].err, crlf(s.err));
    }
    const bytes kst = host_output(host_kstconv, song(1), ".KST");
    EXPECT_EQ(read_file(dirs[2] / "SONG.KST"), kst);
    EXPECT_EQ(read_file(dirs[3] / "TONE.GUS"), host_output(host_pcmprep, wave(4000, 6), ".GUS"));
    EXPECT_EQ(read_file(dirs[5] / "SONG.KST"), kst);
    for (std::size_t i : {0, 1, 6, 7}) EXPECT_TRUE(fs::is_empty(dirs[i]));
    const files out = e.files("OUT");
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at("SONG.KST"), kst);
    EXPECT_EQ(out.at("B.KST"), host_output(host_kstconv, song(2), ".KST"));
}

// TESTRUN raises Ctrl-Break one timer tick into the run, while the program
// writes: the run ends as a failed write does.
TEST(DosDisks, CtrlBreakLeavesTheOlderFilesAndNothingElse) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    const bytes big = wave(8 << 20, 2), old_gus(1234, 3);
    const fs::path pcm = dos.add("PCMPREP.EXE", {"BIG.WAV"}, "/B1");
    write_file(pcm / "BIG.WAV", big);
    write_file(pcm / "BIG.GUS", old_gus);

    // Many songs, so that the break comes before the last: those after it
    // are left alone, the one it stops keeps its older module.
    fat_image e(root / "e.img", fat_image::hard_disk);
    const bytes long_mod = long_song();
    const bytes module = host_output(host_kstconv, long_mod, ".KST");
    constexpr int songs = 12;
    for (int i = 0; i < songs; ++i) {
        e.put(numbered("S", i, ".MOD"), long_mod);
        e.put(numbered("S", i, ".KST"), bytes(777, static_cast<std::uint8_t>(i)));
    }
    dos.mount(e.mount('E'));
    const std::size_t r_kst = dos.add_at("E:\\", "KSTCONV.EXE", {"*.MOD"}, "/B1");
    const auto r = dos.run();

    {
        SCOPED_TRACE("PCMPREP");
        EXPECT_EQ(r[0].status, 1);
        EXPECT_TRUE(r[0].err.ends_with("PCMPREP: BIG.WAV: interrupted\r\n")) << r[0].err;
        EXPECT_EQ(read_file(pcm / "BIG.GUS"), old_gus);
        EXPECT_EQ(std::distance(fs::directory_iterator(pcm), fs::directory_iterator{}), 2);
    }
    {
        SCOPED_TRACE("KSTCONV *.MOD");
        EXPECT_EQ(r[r_kst].status, 1);
        EXPECT_TRUE(r[r_kst].err.ends_with(": interrupted\r\n")) << r[r_kst].err;
        const files f = e.files();
        EXPECT_EQ(f.size(), 2u * songs);
        EXPECT_FALSE(has_temporary(f));
        int converted = 0;
        for (int i = 0; i < songs; ++i) {
            const std::string name = numbered("S", i, ".KST");
            const bytes& got = f.at(name);
            if (got == module)
                ++converted;
            else
                EXPECT_EQ(got, bytes(777, static_cast<std::uint8_t>(i))) << name;
        }
        EXPECT_LT(converted, songs);
        std::printf("Ctrl-Break came after %d of %d songs\n", converted, songs);
        // The summary counts the song the break stopped and those never
        // tried, where it said "1 files: 0 converted, 1 refused".
        const bool between = r[r_kst].err.ends_with("*.MOD: interrupted\r\n");
        const int left = songs - converted - (between ? 0 : 1);
        const std::string& out = r[r_kst].out;
        const std::string last = out.substr(out.rfind("kstconv: "));
        const std::string head = "kstconv: " + std::to_string(songs) + " files: " +
                                 (converted ? std::to_string(converted) + " converted" : "");
        const std::string tail =
            std::string(between ? "" : "1 interrupted, ") + std::to_string(left) + " not tried\r\n";
        EXPECT_TRUE(last.starts_with(head) && last.ends_with(tail)) << out;
    }
}

} // namespace

// /U on a FAT floppy: a name of its own for each output, against the
// files there and those the call wrote, the renamed ones said, an Amiga
// name its title's, and nothing replaced.
TEST(DosDisks, UniqueNamesReplaceNothing) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    const bytes kept(300, 0x5A);
    a.put("SONG.MOD", song(1));
    a.put("SONG.NST", song(2));
    a.put("SONG~1.KST", kept);
    a.put("MOD.ABC", song(3));
    dos.mount(a.mount('A'));
    const auto r_pattern = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "SONG.*"});
    const auto r_amiga = dos.add_at("A:\\", "KSTCONV.EXE", {"MOD.ABC", "-u"});
    const auto r_plain = dos.add_at("A:\\", "KSTCONV.EXE", {"MOD.ABC"});
    const auto r = dos.run();
    EXPECT_EQ(r[r_pattern].status, 0) << r[r_pattern].err;
    EXPECT_EQ(r[r_pattern].out, crlf(converting + converting + "SONG.NST -> SONG~2.KST\n" +
                                     "kstconv: 2 files: 2 converted (1 renamed)\n"));
    EXPECT_EQ(r[r_amiga].status, 0) << r[r_amiga].err;
    EXPECT_EQ(r[r_amiga].out, crlf(converting + "MOD.ABC -> ABC.KST\n"));
    EXPECT_EQ(r[r_plain].out, crlf(converting));
    const auto fa = a.files();
    EXPECT_EQ(fa.at("SONG~1.KST"), kept);
    EXPECT_EQ(fa.at("SONG.KST"), host_output(host_kstconv, song(1), ".KST"));
    EXPECT_EQ(fa.at("SONG~2.KST"), host_output(host_kstconv, song(2), ".KST"));
    EXPECT_EQ(fa.at("ABC.KST"), host_output(host_kstconv, song(3), ".KST"));
    EXPECT_EQ(fa.at("MOD.KST"), fa.at("ABC.KST"));
    EXPECT_EQ(fa.size(), 8u);
}

// A name the host put on the FAT disk in lower case (the case bits Windows
// sets) is the same name to DOS: /U takes it for a name
// taken, and KST2MOD keeps the user's own MOD under it. Each as the host
// says it of the same files, where the host has the words.
TEST(DosDisks, ANameInAnotherCaseIsTheSameName) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    const std::string host_kst2mod = program("KST_KST2MOD", KST2MOD_PATH);
    const bytes module = host_output(host_kstconv, song(2), ".KST");
    const bytes mod = host_output(host_kst2mod, module, ".MOD");
    struct name_case {
        const char* what;
        const char* folder;
        std::vector<std::pair<std::string, bytes>> in; // the last one is there before, in its case
        std::string program, host;
        std::vector<std::string> args;
        int status;
        std::string out, err; // the DOS program's, before the line ends are made CR LF
        std::string written;  // the output's name, and its bytes
        bytes output;
        bool replaces = false; // the output is the file there before, under DOS's name
    };
    const std::vector<name_case> cases = {
        {"/U beside a module in lower case",
         "K",
         {{"MAGIC.MOD", song(1)}, {"magic.kst", bytes(300, 0x11)}},
         "KSTCONV.EXE",
         host_kstconv,
         {"/U", "MAGIC.MOD"},
         0,
         converting + "MAGIC.MOD -> MAGIC~1.KST\n",
         "",
         "MAGIC~1.KST",
         host_output(host_kstconv, song(1), ".KST")},
        {"/U beside a .GUS file in lower case",
         "P",
         {{"A.WAV", wave(500, 1)}, {"a.gus", bytes(100, 0x22)}},
         "PCMPREP.EXE",
         host_pcmprep,
         {"/U", "A.WAV"},
         0,
         "@converting...\nA.WAV -> A~1.GUS\n",
         "PCMPREP: A.WAV: 22050 Hz, 16-bit mono: converted as it stands\n",
         "A~1.GUS",
         host_output(host_pcmprep, wave(500, 1), ".GUS")},
        {"the user's MOD in lower case is kept",
         "M",
         {{"CORPSES.KST", module}, {"corpses.mod", bytes(500, 0x33)}},
         "KST2MOD.EXE",
         "",
         {"CORPSES.KST"},
         1,
         "",
         "kst2mod: CORPSES.KST: CORPSES.MOD already exists; it is left as it is\n",
         "",
         {}},
        {"/U beside the user's MOD",
         "N",
         {{"CORPSES.KST", module}, {"corpses.mod", bytes(500, 0x33)}},
         "KST2MOD.EXE",
         host_kst2mod,
         {"/U", "CORPSES.KST"},
         0,
         "CORPSES.KST -> CORPSE~1.MOD\n",
         "",
         "CORPSE~1.MOD",
         mod},
        // The host refuses it, where magic.kst and MAGIC.KST are two names.
        {"a module in lower case is the output's own",
         "R",
         {{"MAGIC.MOD", song(1)}, {"magic.kst", bytes(300, 0x11)}},
         "KSTCONV.EXE",
         "",
         {"MAGIC.MOD"},
         0,
         converting,
         "",
         "MAGIC.KST",
         host_output(host_kstconv, song(1), ".KST"),
         true},
    };
    std::vector<std::size_t> runs;
    for (const name_case& c : cases) {
        a.folder(c.folder);
        for (const auto& [name, data] : c.in) a.put(std::string(c.folder) + "/" + name, data);
        runs.push_back(dos.add_at(std::string("A:\\") + c.folder, c.program, c.args));
    }
    dos.mount(a.mount('A'));
    const auto r = dos.run();

    const std::string banner = [] {
        temp_dir t;
        return run(host_pcmprep, {"--version"}, t.path()).out;
    }();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const name_case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string out = c.out[0] == '@' ? banner + c.out.substr(1) : c.out;
        EXPECT_EQ(r[runs[i]].status, c.status) << r[runs[i]].err;
        EXPECT_EQ(r[runs[i]].out, crlf(out));
        EXPECT_EQ(r[runs[i]].err, crlf(c.err));
        if (!c.host.empty()) {
            // The host's -u, in the same files: the same name of its own.
            std::vector<std::string> args = {"-u", c.args.back()};
            const run_result h = host_run(c.host, c.in, args);
            EXPECT_EQ(h.status, c.status) << h.err;
            EXPECT_EQ(h.out, out);
            EXPECT_EQ(h.err, c.err);
        }
        const files f = a.files(c.folder);
        EXPECT_EQ(f.size(), c.in.size() + (c.written.empty() || c.replaces ? 0 : 1));
        for (const auto& [name, data] : c.in) {
            if (c.replaces && name == c.in.back().first) continue;
            EXPECT_EQ(f.at(name), data) << name;
        }
        if (!c.written.empty()) {
            EXPECT_EQ(f.at(c.written), c.output);
        }
        EXPECT_FALSE(has_temporary(f));
    }
}

// /U run again on a FAT floppy: each song found where the first run put it
// (up to date: nothing written), one written otherwise replaced in its
// place (updated) unless an earlier match put its own song there, and the
// name a refused file was given free for the file after it.
TEST(DosDisks, UniqueNamesRunAgainWriteOnlyWhatIsNew) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    // The same song with another cell: another version's way of it.
    auto edited = [](bytes b) {
        b[1084 + 1024 + 63 * 16 + 12] ^= 0x01;
        return b;
    };
    auto otherwise = [](bytes b) {
        b[2033 + 255] ^= 0x01; // an order past the song's end
        return b;
    };
    a.put("SONG.MOD", song(1));
    a.put("SONG.NST", song(2));
    a.put("TUNE.MOD", song(3));
    a.put("EDIT.MOD", song(4));
    a.put("EDIT.NST", edited(song(4)));
    a.put("BAD.MOD", mod_builder().tag("8CHN").bytes());
    a.put("BAD.NST", song(5));
    a.put("X.WAV", wave(3001, 4));
    a.folder("OUT");
    a.put("OUT/TUNE.KST", otherwise(host_output(host_kstconv, song(3), ".KST")));
    a.put("OUT/EDIT.KST", otherwise(host_output(host_kstconv, song(4), ".KST")));
    const bytes tune_kst = host_output(host_kstconv, song(3), ".KST");
    const bytes tune_mod = host_output(host_kst2mod, tune_kst, ".MOD");
    a.put("OUT/TUNE.MOD", otherwise(tune_mod));
    dos.mount(a.mount('A'));
    const auto r_first = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "SONG.*", "A:\\OUT"});
    const auto r_again = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "SONG.*", "A:\\OUT"});
    const auto r_tune = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "TUNE.MOD", "A:\\OUT"});
    const auto r_edit = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "EDIT.*", "A:\\OUT"});
    const auto r_bad = dos.add_at("A:\\", "KSTCONV.EXE", {"/U", "BAD.*"});
    const auto r_wav = dos.add_at("A:\\", "PCMPREP.EXE", {"/U", "X.WAV"});
    const auto r_wav2 = dos.add_at("A:\\", "PCMPREP.EXE", {"/U", "X.WAV"});
    // KST2MOD keeps every MOD: the same song written otherwise is no
    // exception.
    const auto r_mod = dos.add_at("A:\\OUT", "KST2MOD.EXE", {"/U", "TUNE.KST"});
    const auto r_mod2 = dos.add_at("A:\\OUT", "KST2MOD.EXE", {"/U", "TUNE.KST"});
    const auto r = dos.run();

    EXPECT_EQ(r[r_first].status, 0) << r[r_first].err;
    EXPECT_EQ(r[r_first].out, crlf(converting + converting + "SONG.NST -> A:\\OUT\\SONG~1.KST\n" +
                                   "kstconv: 2 files: 2 converted (1 renamed)\n"));
    EXPECT_EQ(r[r_again].status, 0) << r[r_again].err;
    EXPECT_EQ(r[r_again].out, crlf(converting + "SONG.MOD: up to date as A:\\OUT\\SONG.KST\n" +
                                   converting + "SONG.NST: up to date as A:\\OUT\\SONG~1.KST\n" +
                                   "kstconv: 2 files: 0 converted, 2 up to date\n"));
    EXPECT_EQ(r[r_tune].status, 0) << r[r_tune].err;
    EXPECT_EQ(r[r_tune].out, crlf(converting + "TUNE.MOD: updated A:\\OUT\\TUNE.KST\n"));
    EXPECT_EQ(r[r_edit].status, 0) << r[r_edit].err;
    EXPECT_EQ(r[r_edit].out, crlf(converting + "EDIT.MOD: updated A:\\OUT\\EDIT.KST\n" +
                                  converting + "EDIT.NST -> A:\\OUT\\EDIT~1.KST\n" +
                                  "kstconv: 2 files: 1 converted (1 renamed), 1 updated\n"));
    EXPECT_EQ(r[r_bad].status, 1);
    EXPECT_EQ(r[r_bad].out, crlf(converting + "kstconv: 2 files: 1 converted, 1 refused\n"));
    EXPECT_EQ(r[r_wav].status, 0) << r[r_wav].err;
    EXPECT_EQ(r[r_wav2].status, 0) << r[r_wav2].err;
    EXPECT_NE(r[r_wav2].out.find(crlf("X.WAV: up to date as X.GUS\n")), std::string::npos)
        << r[r_wav2].out;
    EXPECT_EQ(r[r_mod].status, 0) << r[r_mod].err;
    EXPECT_EQ(r[r_mod].out, crlf("TUNE.KST -> TUNE~1.MOD\n"));
    EXPECT_EQ(r[r_mod2].out, crlf("TUNE.KST: up to date as TUNE~1.MOD\n"));

    const files fa = a.files();
    EXPECT_EQ(fa.at("BAD.KST"), host_output(host_kstconv, song(5), ".KST"));
    EXPECT_EQ(fa.count("BAD~1.KST"), 0u);
    EXPECT_EQ(fa.at("X.GUS"), host_output(host_pcmprep, wave(3001, 4), ".GUS"));
    EXPECT_EQ(fa.count("X~1.GUS"), 0u);
    const files out = a.files("OUT");
    EXPECT_EQ(out.size(), 7u);
    EXPECT_FALSE(has_temporary(out));
    EXPECT_EQ(out.at("SONG.KST"), host_output(host_kstconv, song(1), ".KST"));
    EXPECT_EQ(out.at("SONG~1.KST"), host_output(host_kstconv, song(2), ".KST"));
    EXPECT_EQ(out.at("TUNE.KST"), tune_kst);
    EXPECT_EQ(out.at("EDIT.KST"), host_output(host_kstconv, song(4), ".KST"));
    EXPECT_EQ(out.at("EDIT~1.KST"), host_output(host_kstconv, edited(song(4)), ".KST"));
    EXPECT_EQ(out.at("TUNE.MOD"), otherwise(tune_mod));
    EXPECT_EQ(out.at("TUNE~1.MOD"), tune_mod);
}

// Without /U a module still replaces the file of its name, and one of
// another song is said, its title named.
TEST(DosDisks, AnotherSongReplacedIsSaid) {
    SKIP_WITHOUT_DOS_DISKS();
    temp_dir root;
    dostest::dos_session dos(root / "dos");
    fat_image a(root / "a.img", fat_image::floppy);
    a.put("SONG.MOD", song(1));
    a.put("SONG.KST", host_output(host_kstconv, song(2), ".KST"));
    dos.mount(a.mount('A'));
    const auto r_other = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.MOD"});
    const auto r_same = dos.add_at("A:\\", "KSTCONV.EXE", {"SONG.MOD"});
    const auto r = dos.run();
    EXPECT_EQ(r[r_other].status, 0) << r[r_other].err;
    EXPECT_EQ(r[r_other].err, crlf("kstconv: SONG.MOD: warning: replaces SONG.KST, which held "
                                   "another song (\"disk song 2\"); /U keeps both\n"));
    EXPECT_EQ(r[r_same].err, "");
    EXPECT_EQ(a.files().at("SONG.KST"), host_output(host_kstconv, song(1), ".KST"));
}
