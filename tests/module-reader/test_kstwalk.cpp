// The one walk that checks a module: every fault a file can hold is
// refused at its offset, with its words; the edges a player handles fine
// pass. The modules are the converter's, each patched once.
#include "fixture.h"
#include "kstwalk.h"
#include "memfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using kst::u32;
using kst::u8;
using bytes = std::vector<u8>;

u32 rec(int n, u32 field) {
    return kst::records_offset + static_cast<u32>(n - 1) * kst::record_size + field;
}
constexpr u32 start_field = 52;
constexpr u32 end_field = 56;

void put32(bytes& d, u32 at, u32 v) {
    plat::store_le32(&d[at], v);
}
void place(bytes& d, int n, u32 start, u32 end) {
    put32(d, rec(n, start_field), start);
    put32(d, rec(n, end_field), end);
}

// The small song, converted: what the broken modules are made of.
bytes small_module() {
    return fixture::convert(fixture::small_mod());
}

// The walk over the whole module, every track unpacked as the views do:
// the first problem, or nothing.
std::optional<kst::problem_at> walk(const bytes& d) {
    plat::mem_source f(d, "t.KST");
    kst::layout_of m;
    kst::problem_at why;
    if (!kst::walk_module(f, m, why)) return why;
    kst::track t;
    for (int c = 0; c < kst::channels; ++c)
        for (int p = 0; p < m.patterns(); ++p)
            if (!kst::unpack_track(f, m, c, p, t, why)) return why;
    return std::nullopt;
}

std::string said(const kst::problem_at& p) {
    kst::message text;
    kst::describe(p, text);
    return std::string(text.view());
}

// Where a problem is reported: an offset, or one counted back from the end
// of the patched file.
struct where {
    constexpr where(std::uint64_t at, bool back = false) : n(at), from_end(back) {}
    std::uint64_t in(const bytes& d) const { return from_end ? d.size() - n : n; }
    std::uint64_t n;
    bool from_end;
};
constexpr where before_end(std::uint64_t n) {
    return {n, true};
}

struct broken {
    const char* what;
    std::function<void(bytes&)> patch;
    where offset;
    const char* says;
};

// The small module: sample 1 at 32-1032, sample 2 at 1032-3032, samples 3
// to 31 empty at 3032; track 0 is a plain item at 2291, then a repeat item
// whose count (63) stands at 2297.
const broken faults[] = {
    {"wrong magic", [](bytes& d) { d[3] = 'x'; }, 0, "not a module"},
    {"other version", [](bytes& d) { d[14] = '2'; }, 0, "not a module"},
    {"shorter than the magic", [](bytes& d) { d.resize(10); }, 0, "not a module"},
    {"ends in the fixed part", [](bytes& d) { d.resize(2000); }, 2000, "inside the fixed part"},
    {"zero byte", [](bytes& d) { d[47] = 1; }, 47, "after the title is 1, not 0"},
    {"sample count", [](bytes& d) { d[48] = 30; }, 48, "sample count is 30, not 31"},
    {"channel byte", [](bytes& d) { d[2289] = 7; }, 2289, "channel byte is 7, not 3"},
    {"pattern byte", [](bytes& d) { d[2290] = 64; }, 2290, "pattern byte is 64"},
    {"order past maxpat", [](bytes& d) { d[2034] = 2; }, 2034, "plays pattern 2"},
    {"repeat count 1", [](bytes& d) { d[2297] = 1; }, 2297, "count 1 is below 2"},
    {"repeat count 0", [](bytes& d) { d[2297] = 0; }, 2297, "count 0 is below 2"},
    {"repeat past row 63", [](bytes& d) { d[2297] = 64; }, 2297, "past 64 rows"},
    {"no track area", [](bytes& d) { d.resize(2291); }, 2291, "runs past the end"},
    {"cut in an event", [](bytes& d) { d.resize(2300); }, 2298, "runs past the end"},
    {"cut in the last track", [](bytes& d) { d.resize(d.size() - 3000 - 1); }, before_end(4),
     "runs past the end"},
    {"crosses into bank 1", [](bytes& d) { place(d, 2, kst::bank - 1000, kst::bank + 1000); },
     rec(2, start_field), "crosses a bank boundary"},
    {"past 1 MiB", [](bytes& d) { place(d, 2, 4 * kst::bank - 1000, 4 * kst::bank + 1000); },
     rec(2, start_field), "outside the card's 1 MiB"},
    {"empty, at 1 MiB", [](bytes& d) { place(d, 3, 4 * kst::bank, 4 * kst::bank); },
     rec(3, start_field), "outside the card's 1 MiB"},
    {"in the reserved bytes", [](bytes& d) { place(d, 1, 0, 1000); }, rec(1, start_field),
     "reserved first 32 bytes"},
    {"empty, reserved", [](bytes& d) { place(d, 3, 16, 16); }, rec(3, start_field),
     "reserved first 32 bytes"},
    {"overlap", [](bytes& d) { place(d, 2, 1030, 3030); }, rec(2, start_field),
     "overlaps sample 1"},
    {"inside another", [](bytes& d) { place(d, 3, 100, 200); }, rec(3, start_field),
     "overlaps sample 1"},
    {"ends before it starts", [](bytes& d) { place(d, 2, 3032, 1032); }, rec(2, start_field),
     "before it starts"},
    {"sample data short", [](bytes& d) { d.pop_back(); }, before_end(0), "holds 2999 bytes"},
    {"a sample grown", [](bytes& d) { place(d, 2, 1032, 5032); }, before_end(0), "take 5000"},
    // A reader finds each sample behind the placed ones before it: bytes of
    // an unplaced sample, or any to spare, leave it reading the wrong ones.
    {"an unplaced sample's bytes", [](bytes& d) { place(d, 2, 0, 0); }, before_end(2000),
     "holds 3000 bytes, but the placed samples take 1000"},
    {"sample data to spare", [](bytes& d) { d.push_back(0); }, before_end(1), "holds 3001 bytes"},
    {"sample number 32", [](bytes& d) { d[2292] = 32; }, 2292, "sample number 32 is above 31"},
    {"sample number 255", [](bytes& d) { d[2292] = 255; }, 2292, "sample number 255 is above 31"},
    {"a loop past its sample", [](bytes& d) { put32(d, rec(1, 48), 1001); }, rec(1, 48),
     "loop ends at 1001, past its 1000 bytes"},
};

TEST(WalkModule, RefusesEachMalformationAtItsOffset) {
    const bytes good = small_module();
    ASSERT_EQ(walk(good), std::nullopt);
    for (const broken& b : faults) {
        SCOPED_TRACE(b.what);
        bytes d = good;
        b.patch(d);
        const std::optional<kst::problem_at> why = walk(d);
        ASSERT_NE(why, std::nullopt) << "accepted";
        EXPECT_EQ(why->offset, b.offset.in(d));
        EXPECT_NE(said(*why).find(b.says), std::string::npos) << said(*why);
    }
}

// Layouts at the edges of the checks that a player handles fine.
TEST(WalkModule, AcceptsPlacesAtTheEdges) {
    const bytes good = small_module();
    const struct {
        const char* what;
        std::function<void(bytes&)> patch;
    } edges[] = {
        {"up to a bank's end", [](bytes& d) { place(d, 2, kst::bank - 2000, kst::bank); }},
        {"from a bank's start", [](bytes& d) { place(d, 2, 3 * kst::bank, 3 * kst::bank + 2000); }},
        {"up to 1 MiB", [](bytes& d) { place(d, 2, 4 * kst::bank - 2000, 4 * kst::bank); }},
        {"empty inside another", [](bytes& d) { place(d, 3, 500, 500); }},
        {"an order list of none", [](bytes& d) { d[2033] = 0xFF; }},
        {"a loop up to its sample's end", [](bytes& d) { put32(d, rec(1, 48), 1000); }},
        {"sample number 31", [](bytes& d) { d[2292] = 31; }},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.what);
        bytes d = good;
        e.patch(d);
        EXPECT_EQ(walk(d), std::nullopt);
    }
}

} // namespace
