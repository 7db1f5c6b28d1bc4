#include "PCMPREP1.h"
#include "atomic.h"
#include "failing_sink.h"
#include "run.h"
#include "wavebytes.h"
#include "waveprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace pcm {
// For gtest's messages: the code's number and the note's two numbers.
void PrintTo(const wave_note& n, std::ostream* os) {
    *os << "{" << static_cast<int>(n.code) << ", " << n.value << ", " << n.other << "}";
}
} // namespace pcm

namespace {

using namespace wavetest;

std::vector<u8> convert(const std::vector<u8>& file) {
    plat::mem_source in(file);
    plat::mem_sink out;
    pcm::convert(in, out);
    return out.data;
}

// A source and a sink that offer no buffers of their own: the conversion
// then goes through its own blocks.
struct plain_source final : plat::source {
    explicit plain_source(plat::source& s) : in(s) {}
    std::uint64_t size() const override { return in.size(); }
    std::size_t read_at(std::uint64_t off, plat::bytes b) override { return in.read_at(off, b); }
    plat::source& in;
};

struct plain_sink final : plat::sink {
    void write_at(std::uint64_t off, plat::cbytes d) override { out.write_at(off, d); }
    plat::mem_sink out;
};

std::vector<u8> convert_through_blocks(const std::vector<u8>& file) {
    plat::mem_source mem(file);
    plain_source in(mem);
    plain_sink out;
    pcm::convert(in, out);
    return out.out.data;
}

// A source whose views, and a sink whose room, stop short of a step (as a
// file's read window and a small write buffer do): the conversion then
// moves the bytes in blocks, in place on the side that allows it.
struct small_view_source final : plat::source {
    explicit small_view_source(plat::source& s) : in(s) {}
    std::uint64_t size() const override { return in.size(); }
    std::size_t read_at(std::uint64_t off, plat::bytes b) override { return in.read_at(off, b); }
    plat::cbytes view(std::uint64_t off, std::size_t n) override {
        return n > 64 * 1024 ? plat::cbytes{} : in.view(off, n);
    }
    plat::source& in;
};

struct small_room_sink final : plat::sink {
    void write_at(std::uint64_t off, plat::cbytes d) override { out.write_at(off, d); }
    plat::bytes place(std::uint64_t off, std::size_t n) override {
        return n > 4096 ? plat::bytes{} : out.place(off, n);
    }
    plat::mem_sink out;
};

std::vector<u8> convert_small_views(const std::vector<u8>& file) {
    plat::mem_source mem(file);
    small_view_source in(mem);
    plat::mem_sink out;
    pcm::convert(in, out);
    return out.data;
}

std::vector<u8> convert_small_room(const std::vector<u8>& file) {
    plat::mem_source mem(file);
    small_room_sink out;
    pcm::convert(mem, out);
    return out.out.data;
}

struct route {
    const char* what;
    std::vector<u8> (*run)(const std::vector<u8>&);
};

const route routes[] = {
    {"in steps, memory to memory", convert},
    {"in blocks through buff and buff1", convert_through_blocks},
    {"views of at most 64 KiB", convert_small_views},
    {"room of at most 4 KiB", convert_small_room},
};

TEST(Mapping, SmallExampleFile) {
    std::vector<u8> file(48, 0xAA);
    file[43] = 0x00;
    file[44] = 0x10, file[45] = 0x20, file[46] = 0x30, file[47] = 0x40;
    // Odd bytes come from two places earlier, the header's last byte first.
    EXPECT_EQ(convert(file), (std::vector<u8>{0x90, 0x00, 0xB0, 0x20}));
}

// The transform works 32, 16 or 8 bytes at a time with a pair loop for the
// tail: every count a block can have, from aligned and unaligned places, in
// every width this processor runs, against the pair rule, and nothing
// written past it.
TEST(Transform, EveryEvenCountInEveryWidth) {
    const auto d = noise(pcm::block_size + 8, 9);
    const struct {
        const char* what;
        pcm::lanes l;
    } widths[] = {
        {"words", pcm::lanes::word}, {"SSE2", pcm::lanes::sse2}, {"AVX2", pcm::lanes::avx2}};
    for (const auto& w : widths) {
        if (!pcm::has(w.l)) {
            std::cout << "  (" << w.what << " not on this processor: not tried)\n";
            continue;
        }
        for (std::size_t shift : {0, 1, 5}) {
            const u8* in = d.data() + shift;
            for (std::size_t n = 0; n <= pcm::block_size; n += 2) {
                std::vector<u8> out(pcm::block_size + 8, 0xEE);
                pcm::transform(plat::cbytes(in, n), plat::bytes(out.data() + shift, n), n, w.l);
                for (std::size_t t = 0; t < n; t += 2) {
                    ASSERT_EQ(out[shift + t], in[t + 1] ^ 0x80)
                        << w.what << " shift " << shift << " n " << n << " byte " << t;
                    ASSERT_EQ(out[shift + t + 1], in[t])
                        << w.what << " shift " << shift << " n " << n << " byte " << t + 1;
                }
                for (std::size_t t = 0; t < out.size(); ++t) {
                    if (t < shift || t >= shift + n) {
                        ASSERT_EQ(out[t], 0xEE) << w.what << " n " << n << " wrote byte " << t;
                    }
                }
            }
        }
    }
    // The widest the processor runs is one it has.
    EXPECT_TRUE(pcm::has(pcm::best_lanes()));
}

struct size_case {
    const char* what;
    std::size_t size;
};

const size_case sizes[] = {
    {"header only", 44},
    {"one byte", 45},
    {"one pair", 46},
    {"block less one byte", 44 + 1023},
    {"one whole block", 44 + 1024},
    {"three whole blocks", 44 + 3 * 1024},
    {"whole block and one byte", 44 + 1024 + 1},
    {"ends mid-block, even", 44 + 2 * 1024 + 700},
    {"ends mid-block, odd", 44 + 2 * 1024 + 511},
    {"step less one byte", 44 + pcm::step - 1},
    {"one whole step", 44 + pcm::step},
    {"whole step and one byte", 44 + pcm::step + 1},
    {"two steps, a block and an odd rest", 44 + 2 * pcm::step + 1024 + 511},
};

TEST(Mapping, EveryLengthEveryRoute) {
    for (const auto& c : sizes) {
        const auto file = noise(c.size, static_cast<std::uint32_t>(c.size));
        const auto want = expected(file);
        for (const auto& r : routes)
            EXPECT_TRUE(same_bytes(r.run(file), want)) << c.what << ", " << r.what;
    }
}

// Through the files' own classes: views from a map of the input above the
// read window, the output's buffer a step (as PCMPREP has it) or the
// default, which takes no step whole.
TEST(Mapping, ThroughFiles) {
    const std::size_t lengths[] = {44 + plat::io_chunk + 1, 44 + pcm::step - 1, 44 + pcm::step,
                                   44 + 3 * pcm::step + 777};
    const std::size_t buffers[] = {pcm::step, plat::io_chunk};
    testing_support::temp_dir dir;
    for (std::size_t size : lengths) {
        const auto file = noise(size, static_cast<std::uint32_t>(size));
        testing_support::write_file(dir / "in.wav", file);
        const auto want = expected(file);
        for (std::size_t buffer : buffers) {
            {
                plat::file_source in((dir / "in.wav").string());
                plat::atomic_output out((dir / "out.GUS").string(), buffer);
                pcm::convert(in, out.out());
                out.commit();
            }
            EXPECT_TRUE(same_bytes(testing_support::read_file(dir / "out.GUS"), want))
                << size << " bytes, buffer " << buffer;
        }
    }
}

// The last pair of an odd length needs one byte more than the last block's
// count; without it the last byte is whatever the block before left in the
// buffer (here file byte 46), not the file's last byte.
TEST(Mapping, OddLengthEndsOnTheFilesLastByte) {
    auto file = noise(44 + 1024 + 3);
    file.back() = 0x5A;
    file[46] = 0x00;
    const auto g = convert(file);
    ASSERT_EQ(g.size(), 1027u);
    EXPECT_EQ(g.back(), 0xDA);
}

TEST(Refusal, ShorterThanTheHeader) {
    for (std::size_t n : {0u, 1u, 43u}) {
        const auto file = noise(n);
        plat::mem_source in(file);
        plat::mem_sink out;
        EXPECT_THROW(pcm::check_size(in), plat::refused) << n << " bytes";
        EXPECT_THROW(pcm::convert(in, out), plat::refused) << n << " bytes";
        EXPECT_TRUE(out.data.empty());
    }
}

// The probe over bytes in memory; a read outside them fails the test.
pcm::wave_notes probe(const std::vector<u8>& file) {
    return pcm::probe(file.size(), [&file](std::uint64_t at, u8* to, std::size_t n) {
        ASSERT_LE(at + n, file.size()) << "read past the end";
        std::memcpy(to, file.data() + at, n);
    });
}

using w = pcm::wave_warning;
using note_list = std::vector<pcm::wave_note>;

std::vector<u8> with(std::vector<u8> f, std::size_t at, std::initializer_list<u8> b) {
    std::copy(b.begin(), b.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
    return f;
}

TEST(Probe, ReportsEveryWarningThatApplies) {
    const auto d = noise(100);
    const struct {
        const char* what;
        std::vector<u8> file;
        note_list want;
    } cases[] = {
        {"16-bit mono PCM, data at 44", wave(d), {}},
        {"the same, built chunk by chunk", riff().fmt(1, 1, 16).data(d).bytes(), {}},
        {"8-bit mono", riff().fmt(1, 1, 8).data(d).bytes(), {{w::not_16_bit, 8}}},
        {"24-bit mono, odd size and its pad byte",
         riff().fmt(1, 1, 24).data(noise(99)).bytes(),
         {{w::not_16_bit, 24}}},
        {"odd size, then another chunk",
         riff().fmt(1, 1, 24).data(noise(99)).chunk("id3 ", 10).bytes(),
         {{w::not_16_bit, 24}, {w::trailing, 99, 118}}},
        {"16-bit stereo", riff().fmt(1, 2, 16).data(d).bytes(), {{w::channels, 2}}},
        {"8-bit stereo",
         riff().fmt(1, 2, 8).data(d).bytes(),
         {{w::not_16_bit, 8}, {w::channels, 2}}},
        {"32-bit float",
         riff().fmt(3, 1, 32).data(d).bytes(),
         {{w::not_pcm, 3}, {w::not_16_bit, 32}}},
        {"A-law", riff().fmt(6, 1, 8).data(d).bytes(), {{w::not_pcm, 6}, {w::not_16_bit, 8}}},
        {"extensible, PCM", riff().fmt(0xFFFE, 1, 16, 1).data(d).bytes(), {{w::data_at, 68}}},
        {"extensible, float stereo",
         riff().fmt(0xFFFE, 2, 32, 3).data(d).bytes(),
         {{w::data_at, 68}, {w::not_pcm, 0xFFFE, 3}, {w::not_16_bit, 32}, {w::channels, 2}}},
        {"metadata before the data",
         riff().fmt(1, 1, 16).chunk("LIST", 26).data(d).bytes(),
         {{w::data_at, 78}}},
        {"an odd chunk before fmt, padded",
         riff().chunk("JUNK", 5).fmt(1, 1, 16).data(d).bytes(),
         {{w::data_at, 58}}},
        {"metadata after the data",
         riff().fmt(1, 1, 16).data(d).chunk("LIST", 30).bytes(),
         {{w::trailing, 100, 138}}},
        {"data size claims more than the file", riff().fmt(1, 1, 16).data(5000, d).bytes(), {}},
        {"no data chunk", riff().fmt(1, 1, 16).chunk("LIST", 100).bytes(), {{w::no_data}}},
        {"no fmt chunk", riff().chunk("LIST", 16).data(d).bytes(), {{w::no_format}}},
        {"fmt after the data",
         riff().data(d).fmt(1, 1, 16).bytes(),
         {{w::data_at, 20}, {w::no_format}, {w::trailing, 100, 124}}},
        {"big-endian RIFX", with(wave(d), 0, {'R', 'I', 'F', 'X'}), {{w::not_wave}}},
        {"AVI, not WAVE", riff("AVI ").fmt(1, 1, 16).data(d).bytes(), {{w::not_wave}}},
        {"raw bytes", noise(500), {{w::not_wave}}},
        {"44 bytes of header, no samples", wave({}), {}},
        {"11 bytes", noise(11), {{w::not_wave}}},
        {"RIFF/WAVE and nothing more", riff().bytes(), {{w::no_data}, {w::no_format}}},
        {"fmt's size runs past the end of the file",
         with(wave(d), 16, {0xFF, 0xFF, 0xFF, 0xFF}),
         {{w::no_data}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = probe(c.file);
        EXPECT_EQ(note_list(got.begin(), got.end()), c.want);
        // A warning changes nothing about the output.
        if (c.file.size() >= 44) {
            EXPECT_TRUE(same_bytes(convert(c.file), expected(c.file)));
        }
    }
}

// Thousands of tiny chunks in front of the data: the look stops early
// rather than reading them all.
TEST(Probe, StopsAfterAFewChunks) {
    riff r;
    r.fmt(1, 1, 16);
    for (int i = 0; i < 5000; ++i) r.chunk("JUNK", 0);
    r.data(noise(10));
    const auto file = r.bytes();
    std::size_t reads = 0;
    const auto got = pcm::probe(file.size(), [&](std::uint64_t at, u8* to, std::size_t n) {
        ++reads;
        std::memcpy(to, file.data() + at, n);
    });
    EXPECT_LT(reads, 100u);
    ASSERT_EQ(got.count, 1u);
    EXPECT_EQ(got.items[0].code, w::no_data);
}

} // namespace

namespace {

TEST(Faults, EveryFailedWriteIsReported) {
    const auto file = wavetest::wave(wavetest::noise(3 * 1024 + 7));
    plat::mem_source in(file);
    const std::uint64_t size = file.size() - 44;
    for (std::uint64_t room = 0; room < size; ++room) {
        testing_support::failing_sink out(room);
        EXPECT_THROW(pcm::convert(in, out), std::system_error) << "room " << room;
    }
    testing_support::failing_sink out(size);
    EXPECT_NO_THROW(pcm::convert(in, out));
}

} // namespace
