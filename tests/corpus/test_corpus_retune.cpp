// --retune against libopenmpt: a sine sample at each finetune from -8 to
// +7, played by libopenmpt from the original MOD and from kst2mod's MOD of
// the retuned module, must sound within 3 cents of each other.
#include "convert.h"
#include "exportmod.h"
#include "modbuilder.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace {

using bytes = std::vector<std::uint8_t>;

// The rendered tone's period in frames, from its rising zero crossings.
double rendered_period(const bytes& mod) {
    std::ostringstream log;
    openmpt::module m(mod, log);
    std::vector<float> l(48000 / 2);
    const std::size_t n = m.read(48000, l.size(), l.data());
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 2000; i + 1 < n; ++i)
        if (l[i] < 0 && l[i + 1] >= 0) {
            const double at = i + l[i] / (l[i] - l[i + 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? (last - first) / (crossings - 1) : 0;
}

TEST(Retune, LibopenmptHearsTheWayBackInTuneWithTheOriginal) {
    for (int f = -8; f <= 7; ++f) {
        SCOPED_TRACE("finetune " + std::to_string(f));
        bytes tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(
                std::lround(100 * std::sin(2 * std::numbers::pi * i / 37.3))));
        testing_support::mod_builder b;
        b.orders({0}).sample(1, "sine", 16000).sample_data(1, tone);
        b.poke(mod::sample_header_offset(1) + mod::hdr::finetune,
               static_cast<std::uint8_t>(f & 15));
        b.cell(0, 0, 0, 428, 1, 0, 0);
        const bytes original = b.bytes();
        const auto k = testing_support::convert(original, true);
        const auto back = testing_support::export_mod(k.module);
        ASSERT_TRUE(back.written);
        const double a = rendered_period(original), r = rendered_period(back.mod);
        ASSERT_GT(a, 0);
        ASSERT_GT(r, 0);
        const double cents = 1200 * std::log2(a / r);
        EXPECT_LT(std::abs(cents), 3) << cents;
        std::printf("finetune %+d: %.3f cents apart\n", f, cents);
    }
}

} // namespace
