// kstconv: each 4-channel ProTracker MOD (or 15-sample Soundtracker song)
// named in, one module beside it out.
#include "convertmod.h"
#include "help.h"
#include "kstfmt.h"
#include "modread.h"

namespace {

// The largest record of the step, too large for the DOS stack.
KST_PER_WORKER kst::conversion c;

// --retune (/RETUNE on DOS): finetuned samples resampled into tune; the
// first option on both systems, bit 0 of given.
constexpr drv::option flags[] = {
    {.name = "retune", .help = "resample each finetuned sample into tune", .on_dos = true},
    {nullptr}};

constexpr drv::help_line lines[] = {{.name = "stdout"},     {.name = "output"},
                                    {.name = "output-dir"}, {.name = "jobs"},
                                    {.name = "no-clobber"}, {.name = "unique-names"},
                                    {.name = "dry-run"},    {.name = "quiet"},
                                    {.name = "retune"},     {}};

constexpr drv::help_text help{
    .about = "Turns 4-channel ProTracker MODs (and 15-sample Soundtracker songs) into Kestro\n"
             "modules (V001): FILE.MOD gives FILE.KST beside it.\n",
    .lines = lines,
    .exits = "Exit status: 0 all converted, 1 any refused or unreadable or unwritten, 2 wrong\n"
             "arguments.\n",
    .dos_file = {.name = "FILE.MOD",
                 .help = "the MOD, or the MODs a pattern such as *.MOD matches"},
};

plat::outcome convert(plat::source& mod, plat::output& out, plat::voice& v, drv::given g) {
    return kst::convert_mod(mod, c, out, v, g & 1);
}

#ifndef KST_FOR_DOS
// A member of an archive is a MOD where the converter's probe takes it, or
// where its tag names a MOD of other channels, which the step refuses by
// name.
bool is_mod(const std::uint8_t* b, std::size_t n, std::uint64_t size) {
    kst::head h;
    h.n = static_cast<kst::u32>(std::min<std::size_t>(n, kst::probe_size));
    std::copy(b, b + h.n, h.b.begin());
    h.file_size = size;
    kst::report rep;
    return kst::probe(h, rep) != nullptr ||
           (n >= mod::header_size && kst::tag_channels(b + mod::tag_offset) != 0);
}

// The largest MOD: its header, 64 patterns and 31 samples of 128 KiB.
constexpr drv::whole_input whole{.largest = mod::header_size + 64 * mod::pattern_bytes +
                                            mod::samples * 128 * 1024,
                                 .takes = is_mod,
                                 .kind = "MOD"};
#endif

constexpr drv::program prog{
    .name = "kstconv",
    .banner = kst::kstconv_banner,
    .usage = "usage: kstconv [-nqu] [--dry-run] [--retune] [-j N] [-c | -o FILE | -d DIR] "
             "FILE.MOD...\n",
    .dos_usage = "usage: KSTCONV [/RETUNE] FILE.MOD [FOLDER]\n",
    .ext = ".KST",
    .noun = "module",
    .input = "MOD",
    .help = &help,
    .flags = flags,
    .no_files = "no MOD named",
    .streams = true,
    .amiga_names = true,
    .parallel = true,
    .step = convert,
    .song = &kst::song_marks,
#ifndef KST_FOR_DOS
    .whole = &whole,
#endif
};

} // namespace

constexpr drv::program drv::this_program = drv::built<prog>;
