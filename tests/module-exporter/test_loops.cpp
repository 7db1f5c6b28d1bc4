// kst2mod's core on modules the converter made, some patched with what it
// never writes: the MOD's header fields, and the losses said.
#include "convert.h"
#include "exportmod.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modexport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// One sample of 1000 bytes in the module, its record's loop fields as given.
bytes module_with_loop(kst::u32 start, kst::u32 end, bool on) {
    bytes m = testing_support::convert(testing_support::mod_builder()
                                           .sample(1, "loop", 1000, 64, 50, 150)
                                           .cell(0, 0, 0, 428, 1, 0, 0)
                                           .bytes())
                  .module;
    const kst::u32 r = kst::record_offset(1);
    for (int i = 0; i < 4; ++i) {
        m[r + kst::rec::loop_start + i] = static_cast<kst::u8>(start >> (8 * i));
        m[r + kst::rec::loop_end + i] = static_cast<kst::u8>(end >> (8 * i));
    }
    m[r + kst::rec::flags] = on ? kst::loop_on : 0;
    return m;
}

struct exported {
    bytes mod;
    std::vector<kst::loss> losses;
};

exported export_mod(const bytes& module) {
    const auto x = testing_support::export_mod(module);
    EXPECT_TRUE(x.walked) << "offset " << x.why.offset;
    EXPECT_TRUE(x.written);
    exported e{x.mod, {}};
    for (const auto& l : x.losses) e.losses.push_back(l.what);
    return e;
}

unsigned be16_at(const bytes& b, std::size_t at) {
    return static_cast<unsigned>(b[at] << 8 | b[at + 1]);
}

TEST(WriteMod, WritesLoopsAsAModHoldsThem) {
    using kst::loss;
    struct row {
        const char* what;
        kst::u32 start, end;
        bool on;
        unsigned repeat, words; // as the MOD's header holds them
        std::vector<loss> said;
    } rows[] = {
        {"a loop inside", 100, 400, true, 50, 150, {}},
        {"the whole sample", 0, 1000, true, 0, 500, {}},
        {"none, its fields kept", 100, 400, false, 50, 1, {}},
        {"odd ends, moved down", 101, 401, true, 50, 150, {loss::odd_loop}},
        {"two words after moving", 101, 105, true, 50, 2, {loss::odd_loop}},
        // A loop over the last word became the MOD's "no loop" unsaid: the
        // converter keeps a loop that the sample's end cuts to one word.
        {"one word at the end", 998, 1000, true, 499, 1, {loss::loop_lost}},
        {"one word once moved", 101, 103, true, 50, 1, {loss::loop_lost}},
        // The flag on a loop that ends where it starts, or before.
        {"empty loop", 300, 300, true, 150, 1, {loss::loop_lost}},
        {"ends before it starts", 400, 100, true, 200, 1, {loss::loop_lost}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const exported e = export_mod(module_with_loop(r.start, r.end, r.on));
        EXPECT_EQ(be16_at(e.mod, 20 + 22), 500u);
        EXPECT_EQ(be16_at(e.mod, 20 + 26), r.repeat);
        EXPECT_EQ(be16_at(e.mod, 20 + 28), r.words);
        EXPECT_EQ(e.losses, r.said);
    }
}

} // namespace
