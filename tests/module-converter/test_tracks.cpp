/*
 * Checks, byte for byte, how kst::pack_track writes a track of 64 events. packed runs it into a
 * memory sink, and each case compares the result with bytes put together by ev, rep and cat. An
 * event alone takes its 5 bytes, while equal events in a row become 0xFC, a count and the event
 * once. Several cases put the change of event near an end of the track, where a lone event must
 * stay plain.
 */
#include "memfile.h"
#include "posfile.h"
#include "tracks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kst::event;
using bytes = std::vector<kst::u8>;

const event A{0x0D, 0x01, 0x0C, 0xE6, 0x00};
// A run opens with 0xFC too, so these four bytes must pass through as plain data.
const event B{0x19, 0xFC, 0xFC, 0xFC, 0xFC}; // 0xFC may stand anywhere but first
const event Z{};

bytes packed(const kst::track& t) {
    plat::mem_sink sink;
    kst::outpos out{sink, 0};
    kst::pack_track(t, out);
    EXPECT_EQ(out.pos, sink.data.size());
    return sink.data;
}

bytes ev(const event& e) {
    return {e.note, e.sample, e.effects, e.lowparam, e.highparam};
}
// Seven bytes whatever n is, so even a run of 2 is shorter than the 10 bytes of two plain events.
bytes rep(int n, const event& e) {
    bytes b{0xFC, static_cast<kst::u8>(n)};
    bytes x = ev(e);
    b.insert(b.end(), x.begin(), x.end());
    return b;
}
bytes cat(std::initializer_list<bytes> parts) {
    bytes b;
    for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

struct pack_case {
    const char* what;
    kst::track (*make)();
    bytes want;
};

kst::track fill(event e) {
    kst::track t;
    t.fill(e);
    return t;
}

TEST(PackTrack, WorkedExamples) {
    const pack_case cases[] = {
        {"all equal", [] { return fill(Z); }, rep(64, Z)},
        {"opening pattern of a blank song",
         [] {
             auto t = fill(Z);
             t[0] = {0, 0, 0xE0, 0, 2};
             return t;
         },
         cat({ev({0, 0, 0xE0, 0, 2}), rep(63, Z)})},
        {"two then 62",
         [] {
             auto t = fill(B);
             t[0] = t[1] = A;
             return t;
         },
         cat({rep(2, A), rep(62, B)})},
        {"63 then one",
         [] {
             auto t = fill(A);
             t[63] = B;
             return t;
         },
         cat({rep(63, A), ev(B)})},
        {"62 then two",
         [] {
             auto t = fill(A);
             t[62] = t[63] = B;
             return t;
         },
         cat({rep(62, A), rep(2, B)})},
        {"alternating",
         [] {
             // No two neighbours are equal, so no run forms: 64 events of 5 bytes give 320.
             kst::track t;
             for (int r = 0; r < 64; ++r) t[r] = r % 2 ? B : A;
             return t;
         },
         [] {
             bytes b;
             for (int r = 0; r < 64; ++r) b = cat({b, ev(r % 2 ? B : A)});
             return b;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(packed(c.make()), c.want) << c.what;
}

} // namespace
