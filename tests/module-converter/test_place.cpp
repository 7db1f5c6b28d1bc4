/*
 * Pins down how kst::place hands out addresses in four banks of sample memory, first for bare
 * lengths and then for whole songs through read_song. Samples go in order, each at the cursor of
 * the current bank; one that does not fit there moves on to the next bank, and the banks left
 * behind take nothing more. The cursors carry this state from one call to the next, so the order
 * of the samples decides the result.
 */
#include "place.h"

#include "convert.h"
#include "memfile.h"
#include "modbuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct placed {
    kst::u32 start, end;
    bool ok;
};

std::vector<placed> place_all(const std::vector<kst::u32>& lengths) {
    kst::bank_cursors cur;
    std::vector<placed> out;
    for (auto l : lengths) {
        kst::sample s;
        s.length = l;
        bool ok = kst::place(cur, s);
        out.push_back({s.start, s.end, ok});
    }
    return out;
}

void expect_places(const std::vector<kst::u32>& lengths, const std::vector<placed>& want) {
    auto got = place_all(lengths);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ok, want[i].ok) << "sample " << i + 1;
        // A sample without a place is checked by its flag alone; its start and end in want do not
        // count.
        if (want[i].ok) {
            EXPECT_EQ(got[i].start, want[i].start) << "sample " << i + 1;
            EXPECT_EQ(got[i].end, want[i].end) << "sample " << i + 1;
        }
    }
}

// Four samples of 60000 bytes bring bank 0 from 32 to 240032. The next 30000 would end at 270032,
// past 262144, so they open bank 1. The last 1000 would still fit in the 22112 bytes left in bank
// 0, yet they follow in bank 1 at 292144.
TEST(Place, ClosedBankTakesNoLaterSample) {
    expect_places({60000, 0, 60000, 60000, 60000, 30000, 1000}, {{32, 60032, true},
                                                                 {60032, 60032, true},
                                                                 {60032, 120032, true},
                                                                 {120032, 180032, true},
                                                                 {180032, 240032, true},
                                                                 {262144, 292144, true},
                                                                 {292144, 293144, true}});
}

// After three samples the cursor stands at 196634. Another 65510 bytes would end at 262144, the
// first address of bank 1, and are moved there; 65508 end at 262142 and stay.
TEST(Place, EndingExactlyAtTheBankEndDoesNotFit) {
    expect_places(
        {65534, 65534, 65534, 65510},
        {{32, 65566, true}, {65566, 131100, true}, {131100, 196634, true}, {262144, 327654, true}});
    expect_places(
        {65534, 65534, 65534, 65508},
        {{32, 65566, true}, {65566, 131100, true}, {131100, 196634, true}, {196634, 262142, true}});
}

TEST(Place, FullMemory) {
    auto got = place_all(std::vector<kst::u32>(17, 65534));
    // Bank 0 holds three, as 32 + 4 * 65534 = 262168 is past its end. The other banks have no
    // reserved bytes and hold four, 4 * 65534 = 262136. -1 marks the two samples left over.
    const int bank_of[17] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, -1, -1};
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(got[i].ok, bank_of[i] >= 0) << "sample " << i + 1;
        if (bank_of[i] >= 0) {
            EXPECT_EQ(got[i].start / kst::bank, kst::u32(bank_of[i])) << i + 1;
        }
    }
    EXPECT_EQ(got[3].start, 262144u);
    EXPECT_EQ(got[6].end, 524280u);
    EXPECT_EQ(got[14].end, 1048568u);
}

TEST(Place, Bank3StaysOpenForAShorterSample) {
    // 131070-byte samples: one in bank 0 (the reserved 32 bytes leave no
    // room for a second), two in each of banks 1 to 3.
    const std::vector<kst::u32> l(7, 131070);
    auto got = place_all(l);
    EXPECT_EQ(got[0].start, 32u);
    EXPECT_EQ(got[1].start, kst::bank);
    EXPECT_EQ(got[5].start, 3 * kst::bank);
    EXPECT_EQ(got[6].start, 3 * kst::bank + 131070);

    kst::bank_cursors cur;
    for (auto len : l) {
        kst::sample s;
        s.length = len;
        ASSERT_TRUE(kst::place(cur, s));
    }
    kst::sample big, small, empty;
    big.length = 100;
    EXPECT_FALSE(kst::place(cur, big));
    EXPECT_FALSE(big.placed);
    // Cursors count from the start of their bank: two samples of 131070 bytes put this one at
    // 262140, and 100 more would pass 262144.
    EXPECT_EQ(cur.at[3], 262140u) << "a sample that fits nowhere moves no cursor";
    small.length = 2;
    ASSERT_TRUE(kst::place(cur, small));
    EXPECT_EQ(small.start, 3 * kst::bank + 262140);
    // With banks 0 to 2 closed, an empty sample still gets a place in bank 3.
    ASSERT_TRUE(kst::place(cur, empty));
    EXPECT_EQ(empty.start, 3 * kst::bank + 262142);
    EXPECT_EQ(empty.end, empty.start);
}

} // namespace

// The placement of a song's samples, as read_mod runs it.
namespace {

using testing_support::mod_builder;

kst::song read(const std::vector<kst::u8>& bytes) {
    plat::mem_source src(bytes);
    return testing_support::read_song(src);
}

TEST(ReadMod, ShortSampleDataIsWarnedAbout) {
    auto bytes = mod_builder().sample(1, "a", 1000).sample(2, "b", 500).bytes();
    bytes.resize(bytes.size() - 700);
    auto s = read(bytes);
    EXPECT_EQ(s.missing, 700u);
    ASSERT_EQ(testing_support::warnings(s).size(), 1u);
    EXPECT_NE(testing_support::warnings(s)[0].find("700 bytes short"), std::string::npos)
        << testing_support::warnings(s)[0];
}

TEST(ReadMod, SampleThatFitsNowhereGetsNoPlaceAndAWarning) {
    mod_builder b;
    for (int n = 1; n <= 9; ++n) b.sample(n, "big" + std::to_string(n), 131070);
    b.sample(10, "tiny", 2);
    auto s = read(b.bytes());
    // One in bank 0, two in each of banks 1 to 3: samples 8 and 9 get none.
    for (int n : {8, 9}) {
        EXPECT_FALSE(s.sampinfo[n].placed) << n;
        EXPECT_EQ(s.sampinfo[n].start, 0u) << n;
        EXPECT_EQ(s.sampinfo[n].end, 0u) << n;
    }
    // Samples 8 and 9 were turned away without closing bank 3, so two more bytes still go in
    // behind sample 7.
    EXPECT_TRUE(s.sampinfo[10].placed);
    ASSERT_EQ(testing_support::warnings(s).size(), 2u);
    EXPECT_EQ(testing_support::warnings(s)[0],
              "sample 8 \"big8\" (131070 bytes) does not fit in the card's 1 MiB sample memory; "
              "it gets no place and will not play");
    // The module holds the bytes of the placed samples only.
    EXPECT_EQ(s.total, 7u * 131070 + 2);
}

// A bank closes for good when a sample does not fit it; the user is told
// when the sample that found no place would have fitted a closed bank.
TEST(ReadMod, UnplacedWarningSaysWhenAClosedBankHadRoom) {
    mod_builder b;
    for (int n = 1; n <= 8; ++n) b.sample(n, "big" + std::to_string(n), 131070);
    // Sample 8 needs more than bank 0 had left, so it gets the general warning; these 100000 bytes
    // would have gone in, so the warning names the bank.
    b.sample(9, "mid", 100000);
    auto s = read(b.bytes());
    const auto w = testing_support::warnings(s);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_NE(w[0].find("sample 8 \"big8\" (131070 bytes) does not fit in the card's 1 MiB"),
              std::string::npos)
        << w[0];
    // Bank 0 took sample 1 (32 to 131102) and closed with 131041 bytes free.
    EXPECT_EQ(w[1], "sample 9 \"mid\" (100000 bytes) gets no place and will not play: bank 0 "
                    "had room for it, but was closed with 131041 bytes free when an earlier "
                    "sample did not fit there");
}

} // namespace
