// The WAVE files of the corpus through PCMPREP.
#include "corpus.h"
#include "run.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace corpus;
using namespace testing_support;

// The WAVE files of the same packages through PCMPREP, each checked against
// sox's 16-bit mono reading of it: a plain file byte for byte by the pair
// rule, any other within 1 per sample of what sox decodes.
TEST(Corpus, EachWaveHoldsWhatSoxReads) {
    const auto files = corpus_files(".wav");
    if (files.empty())
        GTEST_SKIP() << "no WAVE files in " << corpus_dir()
                     << "; run tests/corpus/fetch.sh there (or set KST_CORPUS)";
    if (!on_path("sox")) GTEST_SKIP() << "sox is not installed";
    int plain = 0, decoded = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        temp_dir dir;
        const auto wav = read_file(corpus_dir() / f);
        write_file(dir / "s.wav", wav);
        const auto r = run(pcmprep, {"s.wav"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto gus = read_file(dir / "s.GUS");
        // The note names the rate sox reads, which the .GUS file keeps not.
        const std::string rate_cmd = "cd '" + dir.path().string() + "' && sox --i -r s.wav";
        std::string rate;
        if (FILE* p = popen(rate_cmd.c_str(), "r")) {
            char b[64];
            while (fgets(b, sizeof b, p)) rate += b;
            pclose(p);
        }
        while (!rate.empty() && (rate.back() == '\n' || rate.back() == '\r')) rate.pop_back();
        ASSERT_FALSE(rate.empty());
        const std::string said = "PCMPREP: s.wav: " + rate + " Hz, ";
        if (r.err == said + "16-bit mono: converted as it stands\n") {
            ++plain;
            EXPECT_TRUE(wavetest::same_bytes(gus, wavetest::expected(wav)));
            continue;
        }
        ++decoded;
        EXPECT_EQ(r.err.rfind(said + "converted ", 0), 0u) << r.err;
        const std::string cmd =
            "cd '" + dir.path().string() +
            "' && sox -D s.wav -b 16 -e signed-integer -c 1 ref.wav 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_TRUE(
            wavetest::holds_within_one(gus, wavetest::data_samples(read_file(dir / "ref.wav"))));
    }
    std::printf("%zu WAVE files: %d plain, byte for byte; %d decoded, as sox reads them\n",
                files.size(), plain, decoded);
}

} // namespace
