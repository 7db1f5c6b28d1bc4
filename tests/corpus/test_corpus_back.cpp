// The way back: kst2mod's core makes each converted song a MOD again,
// which must play as the original does once made into what a module holds.
#include "corpus.h"
#include "exportmod.h"
#include "kstfmt.h"
#include "kstwalk.h"
#include "modbuilder.h"
#include "run.h"

#include <libopenmpt/libopenmpt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

using namespace corpus;
using namespace testing_support;

// The way back. kst2mod's MOD of each converted song is played against the
// original as a module holds it: the normaliser below applies what the
// conversion changes, from the rules alone, never from the converter's
// code, and libopenmpt must then render the two alike, sample for sample.

std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
void put_be16(std::uint8_t* p, unsigned v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// The period of the note the module keeps for a cell's period: the nearest
// entry of the table, a tie going to the shorter period; 0 where that entry
// lies outside the module's notes 12 to 48.
unsigned held_period(unsigned period) {
    if (period == 0) return 0;
    std::size_t best = 0;
    auto dist = [&](std::size_t i) {
        return std::abs(static_cast<int>(kst::periods[i]) - static_cast<int>(period));
    };
    for (std::size_t i = 1; i < kst::periods.size(); ++i) // falling: a later entry is shorter
        if (dist(i) <= dist(best)) best = i;
    return best + 1 >= kst::first_note && best + 1 <= kst::last_note ? kst::periods[best] : 0;
}

// A 31-sample MOD made into what its module holds; which samples got no
// place comes from the module's records.
bytes as_module_holds(const bytes& f, const kst::layout_of& m) {
    constexpr std::size_t head = 1084;
    bytes out(f.begin(), f.begin() + head);
    const std::uint8_t* o = f.data() + 952;
    const unsigned songlen = f[950];
    const unsigned played = songlen == 0 || songlen > 128 ? 128 : songlen;
    const unsigned maxpat = *std::max_element(o, o + 128);
    const unsigned highest = *std::max_element(o, o + played);
    // The module ends the order list at the song's end; kst2mod names the
    // highest pattern behind it where no played entry does.
    out[950] = static_cast<std::uint8_t>(played);
    out[951] = 127;
    std::fill(out.begin() + 952, out.begin() + 1080, 0);
    std::copy_n(o, played, out.begin() + 952);
    if (highest < maxpat) out[952 + played] = static_cast<std::uint8_t>(maxpat);
    std::copy_n("M.K.", 4, out.begin() + 1080);

    for (unsigned p = 0; p <= maxpat; ++p)
        for (unsigned r = 0; r < 64; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                const std::uint8_t* cl = f.data() + head + 1024 * p + 16 * r + 4 * c;
                const unsigned period = held_period((cl[0] & 0x0Fu) << 8 | cl[1]);
                const unsigned smp = ((cl[0] & 0xF0u) | cl[2] >> 4) & 0x1F;
                unsigned fx = cl[2] & 0x0Fu, param = cl[3];
                const bool opening = p == o[0] && r == 0;
                if (!opening && (fx == 0xB || (fx == 3 && param == 0))) fx = param = 0;
                out.push_back(static_cast<std::uint8_t>((smp & 0xF0) | period >> 8));
                out.push_back(static_cast<std::uint8_t>(period));
                out.push_back(static_cast<std::uint8_t>((smp & 0x0F) << 4 | fx));
                out.push_back(static_cast<std::uint8_t>(param));
            }

    std::size_t from = out.size();
    for (int n = 1; n <= 31; ++n) {
        std::uint8_t* h = out.data() + 20 + 30 * (n - 1);
        const std::size_t had = be16(h + 22) * std::size_t{2};
        const std::size_t len = kst::placed(m.sample(n)) ? had : 0;
        put_be16(h + 22, static_cast<unsigned>(len / 2));
        h[24] = 0;
        h[25] = std::min<std::uint8_t>(h[25], 64);
        const std::size_t start = be16(h + 26) * std::size_t{2},
                          size = be16(h + 28) * std::size_t{2};
        if (size <= 2 || len == 0 || start >= len) {
            // The module keeps no repeat offset past the sample's end, and
            // libopenmpt plays a sample without a loop otherwise when its
            // repeat offset lies past the end.
            put_be16(h + 26, static_cast<unsigned>(std::min(start, len) / 2));
            put_be16(h + 28, 1);
        } else {
            put_be16(h + 28, static_cast<unsigned>((std::min(start + size, len) - start) / 2));
        }
        // What a trimmed rip lacks is zeros in the module.
        for (std::size_t i = 0; i < len; ++i) out.push_back(from + i < f.size() ? f[from + i] : 0);
        from += had;
    }
    return out;
}

// The first byte where two MODs part, names and title aside, for the
// message of a render that differs.
std::string first_difference(const bytes& a, const bytes& b) {
    auto text = [](std::size_t i) { return i < 20 || (i < 950 && (i - 20) % 30 < 22); };
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i] && !text(i))
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
                   std::to_string(b[i]);
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    return "none outside the names";
}

struct render_result {
    std::size_t frames = 0;    // of the first
    std::size_t differing = 0; // frames where the two part, or the longer runs alone
    std::size_t first = 0;     // the first of those
};

// Both songs at 48 kHz, stereo float, with libopenmpt's settings as they
// stand by default, read in step.
render_result render_both(const bytes& a, const bytes& b) {
    std::ostringstream log;
    openmpt::module ma(a, log), mb(b, log);
    constexpr std::size_t chunk = 4096, most = 48000u * 60u * 30u;
    std::vector<float> al(chunk), ar(chunk), bl(chunk), br(chunk);
    render_result res;
    for (std::size_t at = 0; at < most; at += chunk) {
        const std::size_t na = ma.read(48000, chunk, al.data(), ar.data());
        const std::size_t nb = mb.read(48000, chunk, bl.data(), br.data());
        for (std::size_t i = 0; i < std::max(na, nb); ++i)
            if (i >= na || i >= nb || al[i] != bl[i] || ar[i] != br[i])
                if (res.differing++ == 0) res.first = at + i;
        res.frames += na;
        if (na == 0 && nb == 0) break;
    }
    return res;
}

// What one song's way back gave.
struct way_back {
    bool converted = false;
    bool alike = false;
    bool again = false; // kstconv of kst2mod's MOD gave the module byte for byte
};

// One 31-sample song through kstconv, kst2mod's core and kstconv again.
way_back check_way_back(const std::string& name, const bytes& file) {
    way_back w;
    temp_dir dir;
    write_file(dir / "song.mod", file);
    if (run(kstconv, {"song.mod"}, dir.path()).status != 0) return w;
    const bytes module = read_file(dir / "song.KST");
    w.converted = true;

    const auto x = testing_support::export_mod(module);
    EXPECT_TRUE(x.walked) << "offset " << x.why.offset;
    EXPECT_TRUE(x.written) << "offset " << x.why.offset;
    const kst::layout_of& m = x.layout;
    const bytes back = x.mod;
    bool unplaced = false;
    for (const auto& r : m.records) unplaced |= !kst::placed(r);

    const bytes want = as_module_holds(file, m);
    const render_result r = render_both(back, want);
    w.alike = r.differing == 0;
    EXPECT_EQ(r.differing, 0u) << r.differing << " frames differ, the first at frame " << r.first
                               << "; the MODs first differ at " << first_difference(back, want);
    EXPECT_GT(r.frames, 0u);

    // A sample without a place comes back empty, and then gets a place.
    std::string twice = "samples without a place";
    if (!unplaced) {
        write_file(dir / "back.mod", back);
        const auto k = run(kstconv, {"back.mod"}, dir.path());
        EXPECT_EQ(k.status, 0) << k.err;
        EXPECT_EQ(k.err, "");
        const bytes module2 = read_file(dir / "back.KST");
        w.again = module2 == module;
        EXPECT_TRUE(w.again) << "kstconv of kst2mod's MOD: a module of " << module2.size()
                             << " bytes, not the " << module.size() << " of the first";
        twice = w.again ? "module again" : "another module";
    }
    std::printf("%-36s %4zu s rendered, %s, %d warning(s); %s\n", name.c_str(), r.frames / 48000,
                w.alike ? "alike" : "DIFFERENT", static_cast<int>(x.losses.size()), twice.c_str());
    return w;
}

TEST(Corpus, Kst2modGivesEachSongBackAsItsModuleHoldsIt) {
    const auto files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no MOD files in " << corpus_dir()
                     << "; run tests/corpus/fetch.sh there (or set KST_CORPUS)";
    int converted = 0, alike = 0, again = 0;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const bytes file = read_file(corpus_dir() / f);
        std::ostringstream log;
        std::unique_ptr<openmpt::module> lib;
        try {
            lib = std::make_unique<openmpt::module>(file, log);
        } catch (const openmpt::exception&) {
            continue;
        }
        // 15-sample songs are left out: their modules hold looped samples
        // from the loop start on, which the rules above do not make.
        if (lib->get_metadata("type") != "mod" || lib->get_num_channels() != 4) continue;
        const way_back w = check_way_back(f, file);
        converted += w.converted;
        alike += w.alike;
        again += w.again;
    }
    std::printf("%d songs back from their modules: %d render alike, %d convert back to their "
                "module byte for byte\n",
                converted, alike, again);
    EXPECT_GT(converted, 0);
}

// What the real songs never have, built here: periods off the table, loops
// the module clamps, volumes above 64, sample numbers with their top bits
// set, entries past the song's end, other tags and restart bytes, and more
// sample bytes than the card holds.
TEST(Corpus, Kst2modGivesBuiltSongsBackAsTheirModulesHoldThem) {
    // A note a row in channel 0 from row 0 on, the samples taking turns.
    auto tune = [](mod_builder& b, int pattern, std::initializer_list<std::uint16_t> periods,
                   std::initializer_list<std::uint8_t> smps) {
        int r = 0;
        for (const std::uint16_t p : periods) {
            const std::uint8_t n = *(smps.begin() + r % static_cast<int>(smps.size()));
            b.cell(pattern, r++, 0, p, n, 0, 0);
        }
    };
    std::vector<std::pair<std::string, bytes>> songs;

    mod_builder edges;
    edges.tag("M!K!").poke(951, 0x10).orders({1, 0, 2}).order(10, 4);
    edges.sample(1, "past the end", 2000, 80, 500, 1000)
        .sample(2, "starts past it", 1000, 64, 600, 50)
        .sample(3, "offset, no loop", 1000, 40, 100, 1)
        .sample(4, "four bytes", 3000, 64, 10, 2)
        .sample(17, "high bit", 1200, 64, 0, 600)
        .poke(20 + 24, 5)
        .poke(20 + 30 + 24, 0x0F);
    // Near the table, a tie (416 between 428 and 404), outside the notes
    // held (1016 and 101 are entries 10 and 50), the extremes.
    tune(edges, 0, {215, 1000, 416, 100, 4095, 907, 114, 1, 428, 339}, {1, 2, 3, 4, 17});
    tune(edges, 1, {856, 808, 762, 720, 678}, {3, 4, 1});
    tune(edges, 2, {214, 202, 190, 180}, {17, 1});
    edges
        .cell(1, 0, 1, {0x10, 0, 0x3B, 0x01}) // opening row: B, 300, C above 64 stay
        .cell(1, 0, 2, {0x01, 0xAC, 0x13, 0x00})
        .cell(1, 0, 3, {0x21, 0xAC, 0x1C, 0x90})
        .cell(0, 9, 1, 428, 2, 0x3, 0) // off it: B and 300 go, C above 64 is 64
        .cell(0, 10, 1, 0, 0, 0xC, 0xA0)
        .cell(0, 11, 2, 339, 1, 0x5, 0x21)
        .cell(0, 12, 2, 0, 0, 0x6, 0x12)
        .cell(0, 13, 1, {0, 0, 0x0B, 0x02})
        .cell(2, 3, 3, 0, 0, 0xD, 0)
        .cell(4, 0, 0, 254, 1, 0xF, 3);
    auto cut = edges.bytes();
    cut.resize(cut.size() - 700); // a trimmed rip: sample 17 ends early
    songs.push_back({"built-edges.mod", cut});

    // Song lengths that mean all 128 entries, fast, as 128 entries of
    // pattern 0 would take minutes.
    for (const std::uint8_t len : {std::uint8_t{0}, std::uint8_t{130}}) {
        mod_builder b;
        b.orders({0, 1, 1}).songlen(len).sample(1, "a", 800, 64, 0, 400);
        b.cell(0, 0, 1, 0, 0, 0xF, 1).cell(1, 0, 1, 0, 0, 0xF, 1);
        tune(b, 0, {428, 320, 285}, {1});
        songs.push_back({"built-songlen-" + std::to_string(len) + ".mod", b.bytes()});
    }

    // Ten samples of 131070 bytes: the card's 1 MiB places seven.
    mod_builder full;
    full.orders({0});
    for (int n = 1; n <= 10; ++n) full.sample(n, "big " + std::to_string(n), 131070, 64, 0, 20000);
    tune(full, 0, {428, 404, 381, 360, 339, 320, 302, 285, 269, 254},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    songs.push_back({"built-full-card.mod", full.bytes()});

    for (const auto& [name, song] : songs) {
        SCOPED_TRACE(name);
        const way_back w = check_way_back(name, song);
        EXPECT_TRUE(w.converted);
    }
}

} // namespace
