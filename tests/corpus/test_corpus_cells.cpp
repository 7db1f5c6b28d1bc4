// Every real song's cells as libopenmpt reads them, in the original and in
// kst2mod's MOD of its module: alike but for what kstconv's warnings name
// (position jumps, tone portamentos without a speed, notes outside the
// module's) and a volume above 64, which plays as 64 either way.
#include "convert.h"
#include "corpus.h"
#include "exportmod.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace corpus;

bool warned(const std::vector<std::string>& said, const std::string& part) {
    for (const auto& l : said)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

TEST(Corpus, LibopenmptReadsEachSongsCellsBackLessWhatTheWarningsName) {
    const auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no MOD files in " << corpus_dir();
    int songs = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const bytes file = testing_support::read_file(corpus_dir() / f);
        std::ostringstream log;
        std::unique_ptr<openmpt::module> a;
        try {
            a = std::make_unique<openmpt::module>(file, log);
        } catch (const openmpt::exception&) {
            continue;
        }
        if (a->get_num_channels() != 4) continue;
        testing_support::converted k;
        try {
            k = testing_support::convert(file);
        } catch (const std::exception&) {
            continue; // refused, as other tests check
        }
        const auto said = testing_support::warnings(k.song);
        const auto back = testing_support::export_mod(k.module);
        ASSERT_TRUE(back.written);
        openmpt::module b(back.mod, log);
        ASSERT_EQ(a->get_num_patterns(), b.get_num_patterns());
        const bool jumps = warned(said, "position jump"), portas = warned(said, "tone porta"),
                   notes = warned(said, "outside the notes");
        for (int p = 0; p < a->get_num_patterns(); ++p)
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 4; ++c) {
                    std::string want = a->format_pattern_row_channel(p, r, c);
                    const std::string got = b.format_pattern_row_channel(p, r, c);
                    if (got == want) continue;
                    const std::string fx = want.substr(10);
                    if ((jumps && fx[0] == 'B') || (portas && fx == "300"))
                        want.replace(10, 3, "...");
                    if (fx[0] == 'C' && std::stoi(fx.substr(1), nullptr, 16) > 0x40)
                        want.replace(10, 3, "C40");
                    if (notes && got.substr(0, 3) == "...") want.replace(0, 3, "...");
                    EXPECT_EQ(got, want) << "pattern " << p << ", row " << r << ", channel " << c;
                }
        ++songs;
    }
    EXPECT_GT(songs, 0);
}

} // namespace
