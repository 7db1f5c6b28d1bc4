// kstconv --retune end to end: the option reaches the step, and several
// files at once each get their own retuned samples.
#include "convert.h"
#include "modbuilder.h"
#include "run.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using bytes = std::vector<std::uint8_t>;

// Runs the built program on three finetuned songs in one call and compares each module on disk
// with what convert() returns in this process for the same bytes.
const std::string kstconv = program("KST_KSTCONV", KSTCONV_PATH);

// Only sample 1 gets the finetune. A MOD stores it as a signed nibble, so 7 is the highest tuning,
// 8 means -8, the lowest, and 1 is slightly sharp.
bytes tuned(std::uint8_t finetune, std::uint32_t length) {
    return mod_builder()
        .orders({0})
        .sample(1, "tuned", length, 64, 100, 400)
        .sample(2, "plain", 900)
        .poke(mod::sample_header_offset(1) + mod::hdr::finetune, finetune)
        .cell(0, 0, 0, 428, 1, 0, 0)
        .bytes();
}

TEST(KstconvRetune, TheOptionGivesTheRetunedModuleOfEachFile) {
    temp_dir dir;
    // The lengths and finetunes all differ, so a module built from another song's samples would
    // not match.
    const struct {
        const char* name;
        bytes mod;
    } songs[] = {{"up.mod", tuned(7, 20000)},
                 {"down.mod", tuned(8, 30000)},
                 {"slight.mod", tuned(1, 12000)}};
    std::vector<std::string> args{"-q", "--retune", "-j", "3"};
    for (const auto& s : songs) {
        write_file(dir / s.name, s.mod);
        args.push_back(s.name);
    }
    const auto r = run(kstconv, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const auto& s : songs) {
        SCOPED_TRACE(s.name);
        // "up.mod" is cut at its dot to "up", giving up.KST.
        const std::string out = std::string(s.name).substr(0, std::string(s.name).find('.'));
        const bytes module = read_file(dir / (out + ".KST"));
        EXPECT_EQ(module, convert(s.mod, true).module);
        // Equality alone would also pass if retuning changed nothing on either side.
        EXPECT_NE(module, convert(s.mod).module);
    }
    // Without it, the finetune is warned as before.
    const auto plain = run(kstconv, {"-q", "up.mod"}, dir.path());
    // -q leaves this warning in place, so the empty error output above is down to --retune.
    EXPECT_NE(plain.err.find("is finetuned"), std::string::npos) << plain.err;
}

} // namespace
