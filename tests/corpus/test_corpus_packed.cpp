// The real songs zipped into one archive convert to the same bytes, under
// the same names, as the loose files.
#include "corpus.h"
#include "packs.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace corpus;
using testing_support::packed_member;

// Keys are bare file names, so the outputs of two directories can be compared; the iterator does
// not descend into subdirectories.
std::map<std::string, bytes> outputs(const fs::path& dir) {
    std::map<std::string, bytes> m;
    for (const auto& e : fs::directory_iterator(dir))
        m[e.path().filename().string()] = testing_support::read_file(e.path());
    return m;
}

TEST(CorpusPacked, ZippedSongsConvertAsTheLooseOnes) {
    const auto names = corpus_files();
    if (names.empty()) GTEST_SKIP() << "no corpus in " << corpus_dir();
    std::vector<packed_member> ms;
    // The members sit under songs/ in the archive, yet their outputs must land straight in packed,
    // named as the loose ones are.
    for (const auto& n : names)
        ms.push_back({"songs/" + n, testing_support::read_file(corpus_dir() / n)});
    testing_support::temp_dir d;
    testing_support::write_file(d / "songs.zip",
                                testing_support::make_pack(testing_support::pack_kind::zip, ms));
    fs::create_directory(d / "loose");
    fs::create_directory(d / "packed");
    std::vector<std::string> args = {"-q", "-d", (d / "loose").string()};
    for (const auto& n : names) args.push_back((corpus_dir() / n).string());
    const auto a = testing_support::run(kstconv, args, d.path());
    const auto b = testing_support::run(kstconv, {"-q", "-d", "packed", "songs.zip"}, d.path());
    // The statuses are held to each other, not to 0, so a song refused in both runs does not fail
    // the test.
    EXPECT_EQ(b.status, a.status) << b.err;
    const auto want = outputs(d / "loose");
    const auto got = outputs(d / "packed");
    // Without this, two runs that wrote nothing would pass.
    EXPECT_FALSE(want.empty());
    // Equal counts, with each loose name found below, leave no room for an extra output from the
    // archive.
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, data] : want) {
        const auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the name, not both files' bytes.
        EXPECT_TRUE(it->second == data) << name;
    }
}

} // namespace
