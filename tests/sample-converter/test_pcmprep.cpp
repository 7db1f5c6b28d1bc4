#include "atomic.h"
#include "failing_sink.h"
#include "memfile.h"
#include "pairrule.h"
#include "pcmthrow.h"
#include "run.h"
#include "wavebytes.h"
#include "wavedecode.h"
#include "wavemsg.h"
#include "waveprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace pcm {
// For gtest's messages: the code's number and the note's two numbers.
void PrintTo(const wave_note& n, std::ostream* os) {
    *os << "{" << static_cast<int>(n.code) << ", " << n.value << ", " << n.other << "}";
}
} // namespace pcm

namespace {

using namespace wavetest;

// The entry of the file-kind table that names a kind.
std::uint64_t kind_row(std::string_view name) {
    for (int k = 0; k < kind::count; ++k)
        if (kind::rows[k].name && name == kind::rows[k].name) return static_cast<std::uint64_t>(k);
    ADD_FAILURE() << "no row " << name;
    return 0;
}

// What the look decides for a file, read in memory.
pcm::wave_look look(plat::source& in) {
    return pcm::look(in.size(), [&in](std::uint64_t at, u8* to, std::size_t n) {
        EXPECT_EQ(in.read_at(at, plat::bytes(to, n)), n) << "read past the end";
    });
}

// The conversion as PCMPREP runs it: by the plain rule, or (any) through
// the look, decoding every form it accepts; a refusal throws.
void run_core(plat::source& in, plat::sink& out, bool any) {
    const pcm::wave_look l = any ? look(in) : pcm::wave_look{};
    if (l.how == pcm::wave_look::refuse) throw host::refused("refused");
    if (l.how == pcm::wave_look::decode)
        pcm::convert(in, out, l.form);
    else
        pcm::convert(in, out);
}

std::vector<u8> convert(const std::vector<u8>& file, bool any = false) {
    plat::mem_source in(file);
    plat::mem_sink out;
    run_core(in, out, any);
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

std::vector<u8> convert_through_blocks(const std::vector<u8>& file, bool any) {
    plat::mem_source mem(file);
    plain_source in(mem);
    plain_sink out;
    run_core(in, out, any);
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

std::vector<u8> convert_small_views(const std::vector<u8>& file, bool any) {
    plat::mem_source mem(file);
    small_view_source in(mem);
    plat::mem_sink out;
    run_core(in, out, any);
    return out.data;
}

std::vector<u8> convert_small_room(const std::vector<u8>& file, bool any) {
    plat::mem_source mem(file);
    small_room_sink out;
    run_core(mem, out, any);
    return out.out.data;
}

struct route {
    const char* what;
    std::vector<u8> (*run)(const std::vector<u8>&, bool any);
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
                // In place, as a step read into the sink's room is swapped.
                std::vector<u8> same(in, in + n);
                pcm::transform(same, same, n, w.l);
                ASSERT_TRUE(std::equal(same.begin(), same.end(), out.begin() + shift))
                    << w.what << " in place, shift " << shift << " n " << n;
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
            EXPECT_TRUE(same_bytes(r.run(file, false), want)) << c.what << ", " << r.what;
    }
}

// Through the files' own classes: the input read into the output's buffer
// where it has room for a step (as PCMPREP has it), or through blocks and
// views of the read window where it is the default, which takes no step
// whole.
TEST(Mapping, ThroughFiles) {
    const std::size_t lengths[] = {44 + host::io_chunk + 1, 44 + pcm::step - 1, 44 + pcm::step,
                                   44 + 3 * pcm::step + 777};
    const std::size_t buffers[] = {pcm::step, host::io_chunk};
    testing_support::temp_dir dir;
    for (std::size_t size : lengths) {
        const auto file = noise(size, static_cast<std::uint32_t>(size));
        testing_support::write_file(dir / "in.wav", file);
        const auto want = expected(file);
        for (std::size_t buffer : buffers) {
            {
                host::file_source in((dir / "in.wav").string());
                host::atomic_output out((dir / "out.GUS").string(), buffer);
                pcm::convert(in, out.out());
                out.commit();
            }
            EXPECT_TRUE(same_bytes(testing_support::read_file(dir / "out.GUS"), want))
                << size << " bytes, buffer " << buffer;
        }
    }
}

// The decoded forms through the files' own classes: steps of the read
// window's size into the output's buffer, across the window's and the
// buffer's edges, give what the conversion in memory gives.
TEST(Decode, ThroughFiles) {
    const struct {
        const char* what;
        int channels, bits;
        std::size_t frames;
    } forms[] = {
        {"8-bit mono over two steps", 1, 8, pcm::step + 1001},
        {"16-bit stereo over a step", 2, 16, pcm::step / 4 + 777},
        {"24-bit stereo, frames across the window's edge", 2, 24, pcm::view_step + 5},
    };
    testing_support::temp_dir dir;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        const auto file =
            riff()
                .fmt(1, f.channels, f.bits)
                .data(noise(f.frames * static_cast<std::size_t>(f.channels * f.bits / 8), 3))
                .bytes();
        testing_support::write_file(dir / "in.wav", file);
        for (std::size_t buffer : {pcm::step, host::io_chunk}) {
            {
                host::file_source in((dir / "in.wav").string());
                host::atomic_output out((dir / "out.GUS").string(), buffer);
                run_core(in, out.out(), true);
                out.commit();
            }
            EXPECT_TRUE(
                same_bytes(testing_support::read_file(dir / "out.GUS"), convert(file, true)))
                << "buffer " << buffer;
        }
    }
}

// A file another program cuts short while it is converted: the reads come
// back short, and the conversion stops with the offset, never writing bytes
// the file no longer holds.
TEST(Faults, FileCutShortMeanwhileIsReported) {
    const std::size_t size = 3 * pcm::step;
    const struct {
        const char* what;
        std::vector<u8> file;
        bool any;
    } cases[] = {
        {"the pair rule", wave(noise(size)), false},
        {"16-bit stereo, decoded", riff().fmt(1, 2, 16).data(noise(size)).bytes(), true},
    };
    testing_support::temp_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::write_file(dir / "in.wav", c.file);
        host::file_source in((dir / "in.wav").string());
        std::filesystem::resize_file(dir / "in.wav", pcm::step + 100);
        plat::mem_sink out;
        try {
            run_core(in, out, c.any);
            ADD_FAILURE() << "no error";
        } catch (const host::refused& e) {
            EXPECT_NE(std::string(e.what()).find("the file could not be read at offset "),
                      std::string::npos)
                << e.what();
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
        EXPECT_THROW(pcm::check_size(in), host::refused) << n << " bytes";
        EXPECT_THROW(pcm::convert(in, out), host::refused) << n << " bytes";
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

// Under --raw, a header with a fmt chunk has its rate said too, as a note.
TEST(Probe, ReportsEveryWarningThatApplies) {
    const auto d = noise(100);
    const pcm::wave_note hz{w::rate, 0, 1, 22050};
    const struct {
        const char* what;
        std::vector<u8> file;
        note_list want;
    } cases[] = {
        {"16-bit mono PCM, data at 44", wave(d), {hz}},
        {"the same, built chunk by chunk", riff().fmt(1, 1, 16).data(d).bytes(), {hz}},
        {"8-bit mono", riff().fmt(1, 1, 8).data(d).bytes(), {{w::not_16_bit, 8}, hz}},
        {"24-bit mono, odd size and its pad byte",
         riff().fmt(1, 1, 24).data(noise(99)).bytes(),
         {{w::not_16_bit, 24}, hz}},
        {"odd size, then another chunk",
         riff().fmt(1, 1, 24).data(noise(99)).chunk("id3 ", 10).bytes(),
         {{w::not_16_bit, 24}, {w::trailing, 99, 118}, hz}},
        {"16-bit stereo", riff().fmt(1, 2, 16).data(d).bytes(), {{w::channels, 2}, hz}},
        {"8-bit stereo",
         riff().fmt(1, 2, 8).data(d).bytes(),
         {{w::not_16_bit, 8}, {w::channels, 2}, hz}},
        {"32-bit float",
         riff().fmt(3, 1, 32).data(d).bytes(),
         {{w::not_pcm, 3}, {w::not_16_bit, 32}, hz}},
        {"A-law", riff().fmt(6, 1, 8).data(d).bytes(), {{w::not_pcm, 6}, {w::not_16_bit, 8}, hz}},
        {"extensible, PCM", riff().fmt(0xFFFE, 1, 16, 1).data(d).bytes(), {{w::data_at, 68}, hz}},
        {"extensible, float stereo",
         riff().fmt(0xFFFE, 2, 32, 3).data(d).bytes(),
         {{w::data_at, 68}, {w::not_pcm, 0xFFFE, 3}, {w::not_16_bit, 32}, {w::channels, 2}, hz}},
        {"metadata before the data",
         riff().fmt(1, 1, 16).chunk("LIST", 26).data(d).bytes(),
         {{w::data_at, 78}, hz}},
        {"an odd chunk before fmt, padded",
         riff().chunk("JUNK", 5).fmt(1, 1, 16).data(d).bytes(),
         {{w::data_at, 58}, hz}},
        {"metadata after the data",
         riff().fmt(1, 1, 16).data(d).chunk("LIST", 30).bytes(),
         {{w::trailing, 100, 138}, hz}},
        {"data size claims more than the file", riff().fmt(1, 1, 16).data(5000, d).bytes(), {hz}},
        {"no data chunk", riff().fmt(1, 1, 16).chunk("LIST", 100).bytes(), {{w::no_data}, hz}},
        {"no fmt chunk", riff().chunk("LIST", 16).data(d).bytes(), {{w::no_format}}},
        {"fmt after the data",
         riff().data(d).fmt(1, 1, 16).bytes(),
         {{w::data_at, 20}, {w::no_format}, {w::trailing, 100, 124}}},
        {"big-endian RIFX", with(wave(d), 0, {'R', 'I', 'F', 'X'}), {{w::not_wave}}},
        {"AVI, not WAVE", riff("AVI ").fmt(1, 1, 16).data(d).bytes(), {{w::not_wave}}},
        {"raw bytes", noise(500), {{w::not_wave}}},
        {"44 bytes of header, no samples", wave({}), {hz}},
        {"11 bytes", noise(11), {{w::not_wave}}},
        {"RIFF/WAVE and nothing more", riff().bytes(), {{w::no_data}, {w::no_format}}},
        {"fmt's size runs past the end of the file",
         with(wave(d), 16, {0xFF, 0xFF, 0xFF, 0xFF}),
         {{w::no_data}, hz}},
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
    ASSERT_EQ(got.count, 2u);
    EXPECT_EQ(got.items[0].code, w::no_data);
    EXPECT_EQ(got.items[1].code, w::rate);
}

// Sample bytes, little-endian, n bytes of each value.
std::vector<u8> le(std::initializer_list<std::int64_t> vs, int n) {
    std::vector<u8> b;
    for (std::int64_t v : vs)
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<u8>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return b;
}

template <class fp> std::vector<u8> floats(std::initializer_list<double> vs) {
    std::vector<u8> b;
    for (double v : vs) {
        const fp x = static_cast<fp>(v);
        u8 raw[sizeof x];
        std::memcpy(raw, &x, sizeof x);
        b.insert(b.end(), raw, raw + sizeof x); // x86 and ARM hosts are little-endian
    }
    return b;
}

// The samples a file of one of the forms converts to; one frame of silence
// follows the values, whose high byte the .GUS file does not hold.
std::vector<std::int16_t> decoded(int tag, int channels, int bits, std::vector<u8> data,
                                  int sub = -1) {
    const std::size_t frame = static_cast<std::size_t>(channels * ((bits + 7) / 8));
    const u8 silence = tag == 1 && bits == 8 ? 0x80 : tag == 7 ? 0xFF : tag == 6 ? 0xD5 : 0;
    data.insert(data.end(), frame, silence);
    auto s = samples_in(convert(riff().fmt(tag, channels, bits, sub).data(data).bytes(), true));
    if (!s.empty()) s.pop_back();
    return s;
}

using vals = std::vector<std::int16_t>;

// Each form's own rule at the values where it matters: full scale, the
// halfway points of rounding (a half goes up), and beyond the 16-bit range.
TEST(Decode, ValuesOfEachForm) {
    const double half = 1.0 / 65536; // half a 16-bit step
    const struct {
        const char* what;
        vals got, want;
    } cases[] = {
        {"8-bit unsigned",
         decoded(1, 1, 8, {0x00, 0x01, 0x7F, 0x80, 0xFF}),
         {-32768, -32512, -256, 0, 32512}},
        {"16-bit", decoded(1, 1, 16, le({-32768, -1, 0, 1, 32767}, 2)), {-32768, -1, 0, 1, 32767}},
        {"24-bit, rounded",
         decoded(1, 1, 24, le({0x7FFFFF, 0x7FFF7F, 0x80, 0x7F, -128, -129, -0x800000}, 3)),
         {32767, 32767, 1, 0, 0, -1, -32768}},
        {"20 valid bits of 24", decoded(1, 1, 20, le({0x123450, -0x123450}, 3)), {0x1234, -0x1234}},
        {"32-bit, rounded",
         decoded(1, 1, 32, le({0x7FFFFFFF, 0x8000, 0x7FFF, -0x8000, -0x8001, INT32_MIN}, 4)),
         {32767, 1, 0, 0, -1, -32768}},
        {"float 32",
         decoded(3, 1, 32,
                 floats<float>(
                     {1.0, -1.0, 0.5, 2.0, -3.0, half, -half, -3 * half, 1e-40, -1e-40, 1e30})),
         {32767, -32768, 16384, 32767, -32768, 1, 0, -1, 0, 0, 32767}},
        {"float 64",
         decoded(
             3, 1, 64,
             floats<double>({1.0, -1.0, 0.25, 1e300, -1e300, half, -half, 100.5 / 32768, 5e-324})),
         {32767, -32768, 8192, 32767, -32768, 1, 0, 101, 0}},
        // Within 2^-30 of a step past a half: below the mantissa's top 32 bits.
        {"float 64 just past a half",
         decoded(3, 1, 64,
                 floats<double>({-(100.5 + 0x1p-30) / 32768, (100.5 - 0x1p-30) / 32768,
                                 -(0.5 + 0x1p-40) / 32768})),
         {-101, 100, -1}},
        {"float infinities", decoded(3, 1, 32, le({0x7F800000, 0xFF800000}, 4)), {32767, -32768}},
        {"mu-law",
         decoded(7, 1, 8, {0xFF, 0x7F, 0x00, 0x80, 0xF0, 0x70}),
         {0, 0, -32124, 32124, 120, -120}},
        {"A-law",
         decoded(6, 1, 8, {0xD5, 0x55, 0x2A, 0xAA, 0xC5, 0xFF}),
         {8, -8, -32256, 32256, 264, 848}},
        {"stereo: the mean, a half up",
         decoded(1, 2, 16,
                 le({-1, 0, -2, -1, 1, 2, 32767, 32767, -32768, -32768, 32767, -32768}, 2)),
         {0, -1, 2, 32767, -32768, 0}},
        {"3 channels, rounded once",
         decoded(1, 3, 16, le({1, 1, 0, 1, 0, 0, -1, -1, 0, 2, 2, 1}, 2)),
         {1, 0, -1, 2}},
        {"8-bit stereo", decoded(1, 2, 8, {0x00, 0xFF, 0x81, 0x80}), {-128, 128}},
        {"float stereo beyond the range",
         decoded(3, 2, 32, floats<float>({1.5, 1.5, -2.0, 0.0})),
         {32767, -32768}},
        {"extensible, by its subformat", decoded(0xFFFE, 2, 16, le({100, 300}, 2), 1), {200}},
        {"extensible float", decoded(0xFFFE, 1, 32, floats<float>({0.5}), 3), {16384}},
        {"extensible mu-law", decoded(0xFFFE, 1, 8, {0x80}, 7), {32124}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A model of every form in doubles, over long noisy files on every route:
// the steps, blocks, views and room of each size, and the fast forms, give
// what the model gives. Exact where a frame's mean needs no more than 24
// bits; within 1 where it does (the channels are summed at 24 bits).
TEST(Decode, AgreesWithAModelOnEveryRoute) {
    const struct {
        const char* what;
        int tag, channels, bits;
        std::size_t frames;
        bool exact;
    } forms[] = {
        {"8-bit mono over two steps", 1, 1, 8, pcm::step + 1001, true},
        {"8-bit stereo", 1, 2, 8, 5003, true},
        {"16-bit stereo over a step", 1, 2, 16, pcm::step / 4 + 777, true},
        {"16-bit mono", 1, 1, 16, 9001, true},
        {"24-bit, 3 channels", 1, 3, 24, 7001, true},
        {"32-bit mono", 1, 1, 32, 5001, true},
        {"32-bit, 6 channels", 1, 6, 32, 3001, false},
        {"float 32 stereo", 3, 2, 32, 6001, false},
        {"float 32 mono", 3, 1, 32, 6001, true},
        {"float 64 mono", 3, 1, 64, 4001, true},
        {"float 64, 6 channels", 3, 6, 64, 2001, false},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        const int bytes = f.bits / 8;
        const auto raw =
            noise(f.frames * static_cast<std::size_t>(f.channels * bytes) + 1, f.frames);
        std::vector<u8> data;
        std::vector<std::int16_t> want;
        for (std::size_t k = 0; k < f.frames; ++k) {
            double sum = 0;
            for (int c = 0; c < f.channels; ++c) {
                const u8* p = raw.data() + (k * static_cast<std::size_t>(f.channels) +
                                            static_cast<std::size_t>(c)) *
                                               static_cast<std::size_t>(bytes);
                double v;
                std::vector<u8> b(p, p + bytes);
                if (f.tag == 3) {
                    // Noise in -1.25 to 1.25, past full scale on both sides.
                    std::int32_t r;
                    std::memcpy(&r, p, 4);
                    const double x = r / 2147483648.0 * 1.25;
                    b = f.bits == 32 ? floats<float>({x}) : floats<double>({x});
                    v = (f.bits == 32 ? static_cast<double>(static_cast<float>(x)) : x) * 32768;
                } else if (bytes == 1) {
                    v = (p[0] - 128) * 256.0;
                } else {
                    std::int64_t x = 0;
                    for (int i = 0; i < bytes; ++i) x |= static_cast<std::int64_t>(p[i]) << (8 * i);
                    if (x >> (8 * bytes - 1)) x -= std::int64_t{1} << (8 * bytes);
                    v = static_cast<double>(x) / static_cast<double>(1 << (8 * bytes - 16));
                }
                data.insert(data.end(), b.begin(), b.end());
                sum += v;
            }
            const double m = std::floor(sum / f.channels + 0.5);
            want.push_back(static_cast<std::int16_t>(std::clamp(m, -32768.0, 32767.0)));
        }
        const auto file = riff()
                              .fmt(f.tag, f.channels, f.bits)
                              .chunk("LIST", 26)
                              .data(data)
                              .chunk("cue ", 24)
                              .bytes();
        const auto exact = expected_of(want);
        for (const auto& r : routes) {
            const auto got = r.run(file, true);
            if (f.exact) {
                EXPECT_TRUE(same_bytes(got, exact)) << r.what;
                continue;
            }
            ASSERT_EQ(got.size(), exact.size()) << r.what;
            const auto s = samples_in(got);
            std::size_t off = 0;
            for (std::size_t k = 0; k + 1 < s.size(); ++k)
                if (std::abs(s[k] - want[k]) > 1) ++off;
            EXPECT_EQ(off, 0u) << r.what;
        }
    }
}

// The fast forms lay out 16 bytes at a time after the first frame, with a
// pair loop for the rest: every count, from a step's start and from the
// middle of the data, gives what the general steps give, and nothing is
// written past it.
TEST(Decode, FastFormsAgreeWithTheGeneralStepsAtEveryCount) {
    const auto d = noise(4 * 80 + 8, 21);
    const struct {
        const char* what;
        std::uint8_t bytes;
        std::uint16_t channels;
    } forms[] = {{"8-bit mono", 1, 1}, {"16-bit stereo", 2, 2}, {"16-bit mono", 2, 1}};
    for (const auto& f : forms) {
        pcm::wave_form form;
        form.bytes = f.bytes;
        form.channels = f.channels;
        const std::size_t frame = form.frame_bytes();
        for (std::size_t from : {std::size_t{0}, std::size_t{3}})
            for (std::size_t n = 0; n <= 70; ++n) {
                std::vector<u8> fast(2 * n + 8, 0xEE), general(2 * n + 8, 0xEE);
                const u8* in = d.data() + from * frame;
                const u8 a = pcm::detail::lay(in, form, fast.data(), n, 0x5A);
                const u8 b = pcm::detail::lay(in, frame, general.data(), n, 0x5A, [&](const u8* p) {
                    return pcm::detail::mix(p, form);
                });
                EXPECT_EQ(a, b) << f.what << ", " << n << " frames";
                EXPECT_TRUE(same_bytes(fast, general)) << f.what << ", " << n << " frames";
            }
    }
}

// How each file is converted, and what is said about it.
TEST(Look, DecidesHowEachFileConverts) {
    using how = pcm::wave_look::how_t;
    using why = pcm::wave_refusal;
    const auto d = noise(100);
    const std::uint64_t pcm8 = 8, float32 = 32 | 1 << 8, mulaw = 8 | 2 << 8;
    const pcm::wave_note hz{w::rate, 0, 0, 22050};
    const struct {
        const char* what;
        std::vector<u8> file;
        how h;
        note_list notes;
        why refusal = why::none;
        std::uint64_t value = 0;
    } cases[] = {
        {"16-bit mono PCM, data at 44 to the end", wave(d), how::plain, {hz}},
        {"the same with an odd length", wave(noise(101)), how::plain, {hz}},
        {"44 bytes, no samples", wave({}), how::plain, {hz}},
        // The rate the .GUS file does not keep, as the file gives it.
        {"44100 Hz", with(wave(d), 24, {0x44, 0xAC, 0, 0}), how::plain, {{w::rate, 0, 0, 44100}}},
        {"8000 Hz 8-bit stereo",
         riff().rate(8000).fmt(1, 2, 8).data(d).bytes(),
         how::decode,
         {{w::converted, pcm8, 2, 8000}}},
        {"96000 Hz, a chunk before the data",
         riff().rate(96000).fmt(1, 1, 16).chunk("LIST", 26).data(d).bytes(),
         how::decode,
         {{w::data_only, 78, 100, 96000}}},
        {"a chunk behind the data",
         riff().fmt(1, 1, 16).data(d).chunk("LIST", 30).bytes(),
         how::decode,
         {{w::data_only, 44, 100, 22050}}},
        {"a chunk before the data",
         riff().fmt(1, 1, 16).chunk("LIST", 26).data(d).bytes(),
         how::decode,
         {{w::data_only, 78, 100, 22050}}},
        {"extensible 16-bit mono",
         riff().fmt(0xFFFE, 1, 16, 1).data(d).bytes(),
         how::decode,
         {{w::data_only, 68, 100, 22050}}},
        {"8-bit mono, odd size and its pad byte",
         riff().fmt(1, 1, 8).data(noise(99)).bytes(),
         how::decode,
         {{w::converted, pcm8, 1, 22050}}},
        {"16-bit, odd size",
         riff().fmt(1, 1, 16).data(noise(99)).bytes(),
         how::decode,
         {{w::data_only, 44, 99, 22050}, {w::part_frame, 1}}},
        {"6 channels, part of a frame at the end",
         riff().fmt(3, 6, 32).data(noise(100)).bytes(),
         how::decode,
         {{w::converted, float32, 6, 22050}, {w::part_frame, 4}}},
        {"mu-law stereo",
         riff().fmt(7, 2, 8).data(d).bytes(),
         how::decode,
         {{w::converted, mulaw, 2, 22050}}},
        {"data size 0",
         riff().fmt(1, 1, 16).data(0, d).bytes(),
         how::decode,
         {{w::data_size, 0, 100}, {w::data_only, 44, 100, 22050}}},
        {"data size past the end",
         riff().fmt(1, 2, 8).data(5000, d).bytes(),
         how::decode,
         {{w::data_size, 5000, 100}, {w::converted, pcm8, 2, 22050}}},
        // Another file given by mistake, or met by *.*, is not turned into
        // noise over a .GUS file that may be good.
        {"no RIFF tags", noise(500), how::refuse, {}, why::not_wave},
        {"a .GUS file", expected(wave(d)), how::refuse, {}, why::not_wave},
        {"big-endian RIFX", with(wave(d), 0, {'R', 'I', 'F', 'X'}), how::refuse, {}, why::not_wave},
        // Named by what it is, since --raw would make noise of it.
        {"AVI, not WAVE",
         riff("AVI ").fmt(1, 1, 16).data(d).bytes(),
         how::refuse,
         {},
         why::other_kind,
         kind_row("an AVI video")},
        {"3 bytes", {0x00, 0x9C, 0x01}, how::refuse, {}, why::not_wave},
        // The packer's row in the table of magics.
        {"gzip", with(noise(500), 0, {0x1F, 0x8B, 0x08}), how::refuse, {}, why::packed, 0},
        {"xz, 5 bytes",
         with(noise(5), 0, {0xFD, '7', 'z', 'X', 'Z'}),
         how::refuse,
         {},
         why::not_wave},
        {"no fmt chunk", riff().chunk("LIST", 16).data(d).bytes(), how::plain, {{w::no_format}}},
        {"no data chunk",
         riff().fmt(1, 1, 8).chunk("LIST", 100).bytes(),
         how::plain,
         {{w::no_data}}},
        {"MS ADPCM", riff().fmt(2, 1, 4).data(d).bytes(), how::refuse, {}, why::compressed, 2},
        {"IMA ADPCM",
         riff().fmt(0x11, 2, 4).data(d).bytes(),
         how::refuse,
         {},
         why::compressed,
         0x11},
        {"GSM", riff().fmt(0x31, 1, 0).data(d).bytes(), how::refuse, {}, why::compressed, 0x31},
        {"MP3", riff().fmt(0x55, 2, 0).data(d).bytes(), how::refuse, {}, why::compressed, 0x55},
        {"extensible MP3",
         riff().fmt(0xFFFE, 2, 16, 0x55).data(d).bytes(),
         how::refuse,
         {},
         why::compressed,
         0x55},
        {"16-bit float",
         riff().fmt(3, 1, 16).data(d).bytes(),
         how::refuse,
         {},
         why::unsupported,
         3},
        {"16-bit mu-law",
         riff().fmt(7, 1, 16).data(d).bytes(),
         how::refuse,
         {},
         why::unsupported,
         7},
        {"40-bit PCM", riff().fmt(1, 1, 40).data(d).bytes(), how::refuse, {}, why::unsupported, 1},
        {"0 channels", riff().fmt(1, 0, 16).data(d).bytes(), how::refuse, {}, why::no_channels},
        {"256 channels",
         riff().fmt(1, 256, 8).data(d).bytes(),
         how::refuse,
         {},
         why::many_channels,
         256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::mem_source in(c.file);
        const auto l = look(in);
        EXPECT_EQ(l.how, c.h);
        EXPECT_EQ(note_list(l.notes.begin(), l.notes.end()), c.notes);
        EXPECT_EQ(l.refusal, c.refusal);
        EXPECT_EQ(l.value, c.value);
        if (c.h == how::refuse) {
            EXPECT_THROW(convert(c.file, true), host::refused);
        } else if (c.h == how::plain) {
            EXPECT_TRUE(same_bytes(convert(c.file, true), expected(c.file)));
        }
    }
}

// A 16-bit mono file with chunks around its data converts to what the same
// samples give in the canonical form.
TEST(Decode, DataChunkAloneIsTheCanonicalFile) {
    const auto d = noise(3000, 5);
    const auto canonical = expected(wave(d));
    EXPECT_TRUE(same_bytes(convert(riff()
                                       .chunk("JUNK", 5)
                                       .fmt(1, 1, 16)
                                       .chunk("LIST", 40)
                                       .data(d)
                                       .chunk("cue ", 24)
                                       .bytes(),
                                   true),
                           canonical));
    EXPECT_TRUE(same_bytes(convert(riff().fmt(0xFFFE, 1, 16, 1).data(d).bytes(), true), canonical));
    // 16 MiB of 8-bit samples make 32 MiB: the header's last byte, the top
    // byte of its data size, is the second .GUS byte.
    const std::size_t n = 16 * 1024 * 1024 + 3;
    const auto g = convert(riff().fmt(1, 1, 8).data(std::vector<u8>(n, 0x80)).bytes(), true);
    ASSERT_EQ(g.size(), 2 * n);
    EXPECT_EQ(g[1], 2);
    EXPECT_EQ(g[0], 0x80);
    EXPECT_EQ(g[3], 0);
}

// A dry run writes nothing: whatever a message says was done, it says
// would be. The words that state no deed stay as they are.
TEST(Look, SaysWhatADryRunWouldDo) {
    const struct {
        pcm::wave_note n;
        const char* want;
    } cases[] = {
        {{w::converted, 16, 2, 22050},
         "22050 Hz, would be converted from 16-bit stereo to 16-bit mono"},
        {{w::data_only, 78, 100, 44100},
         "44100 Hz, would convert its data chunk alone, the 100 bytes from offset 78"},
        {{w::rate, 0, 0, 8000}, "8000 Hz, 16-bit mono: would be converted as it stands"},
        {{w::rate, 0, 1, 8000}, "its header gives 8000 Hz"},
        {{w::not_wave},
         "not a WAVE file (no RIFF/WAVE tags); would be converted all the same, as if its first "
         "44 bytes were a WAVE header"},
        {{w::no_data},
         "it has no data chunk; everything from offset 44 on would be converted as samples"},
        {{w::data_size, 0, 10},
         "its data chunk's size is 0, as a writer that streams leaves it; would be converted up "
         "to the file's end"},
        {{w::part_frame, 1},
         "its data ends with 1 byte that makes no whole sample; it would be left out"},
        {{w::part_frame, 3},
         "its data ends with 3 bytes that make no whole sample; they would be left out"},
        {{w::data_at, 68},
         "its sample data starts at offset 68, not 44, so the output would also hold header "
         "bytes; without --raw only its samples are converted"},
        {{w::not_pcm, 3},
         "its samples are not integer PCM (format tag 3); would be converted all "
         "the same"},
        {{w::trailing, 1, 4},
         "its data chunk holds 1 byte, but 4 follow its header; the rest (other chunks) would be "
         "converted as samples too"},
        {{w::channels, 2},
         "it has 2 channels, whose samples alternate in the output; without --raw they are mixed "
         "to mono"},
    };
    for (const auto& c : cases) {
        pcm::wave_line l;
        pcm::describe(c.n, l, true);
        EXPECT_EQ(l.view(), c.want);
    }
}

// The messages of the look, in full for the forms they name.
TEST(Look, SaysWhatItConverted) {
    const struct {
        pcm::wave_note n;
        const char* want;
    } cases[] = {
        {{w::converted, 8, 2, 22050}, "22050 Hz, converted from 8-bit stereo to 16-bit mono"},
        {{w::converted, 64 | 1 << 8, 6, 96000},
         "96000 Hz, converted from 64-bit float 6-channel to 16-bit mono"},
        {{w::converted, 8 | 3 << 8, 1, 8000},
         "8000 Hz, converted from 8-bit A-law mono to 16-bit mono"},
        {{w::data_only, 78, 100, 44100},
         "44100 Hz, converted its data chunk alone, the 100 bytes from offset 78"},
        {{w::rate, 0, 0, 11025}, "11025 Hz, 16-bit mono: converted as it stands"},
        {{w::rate, 0, 1, 22050}, "its header gives 22050 Hz"},
        {{w::data_size, 0, 10},
         "its data chunk's size is 0, as a writer that streams leaves it; converted up to the "
         "file's end"},
        {{w::data_size, 500, 10},
         "its data chunk claims 500 bytes, but 10 follow its header; converted up to the file's "
         "end"},
        // A count of 1 in the singular.
        {{w::data_only, 44, 1, 8000},
         "8000 Hz, converted its data chunk alone, the 1 byte from offset 44"},
        {{w::data_size, 1, 0},
         "its data chunk claims 1 byte, but 0 follow its header; converted up to the file's end"},
        {{w::data_size, 2, 1},
         "its data chunk claims 2 bytes, but 1 follows its header; converted up to the file's "
         "end"},
        {{w::part_frame, 1},
         "its data ends with 1 byte that makes no whole sample; it is left out"},
        {{w::part_frame, 3},
         "its data ends with 3 bytes that make no whole sample; they are left out"},
        {{w::trailing, 0, 1},
         "its data chunk holds 0 bytes, but 1 follows its header; the rest (other chunks) is "
         "converted as samples too"},
        {{w::trailing, 1, 4},
         "its data chunk holds 1 byte, but 4 follow its header; the rest (other chunks) is "
         "converted as samples too"},
    };
    for (const auto& c : cases) {
        pcm::wave_line l;
        pcm::describe(c.n, l);
        EXPECT_EQ(l.view(), c.want);
        EXPECT_EQ(pcm::is_warning(c.n.code),
                  c.n.code != w::converted && c.n.code != w::data_only && c.n.code != w::rate);
    }
    {
        pcm::wave_line l;
        pcm::describe(pcm::stop{pcm::stop::too_short, 1}, l);
        EXPECT_EQ(l.view(), "too short for a WAVE file (1 byte, the header alone takes 44)");
    }
    pcm::wave_look ima;
    ima.refusal = pcm::wave_refusal::compressed;
    ima.value = 0x11;
    pcm::wave_line l;
    pcm::describe(ima, l);
    EXPECT_EQ(l.view(),
              "it holds IMA ADPCM; convert it to PCM first (sox IN -e signed-integer OUT.wav)");
    const struct {
        std::vector<u8> file;
        const char* want;
    } refused[] = {
        {noise(100),
         "not a RIFF WAVE file; --raw converts its bytes from offset 44 on all the same"},
        {with(noise(100), 0, {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}),
         "it is a bzip2 file; unpack it first"},
        {with(noise(100), 2, {'-', 'l', 'h', '5', '-'}), "it is an LHA file; unpack it first"},
    };
    for (const auto& r : refused) {
        plat::mem_source in(r.file);
        const auto got = look(in);
        pcm::wave_line t;
        pcm::describe(got, t);
        EXPECT_EQ(t.view(), r.want);
    }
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

TEST(Faults, EveryFailedWriteOfADecodedFileIsReported) {
    const auto file = wavetest::riff().fmt(1, 1, 8).data(wavetest::noise(1500)).bytes();
    plat::mem_source in(file);
    pcm::wave_form f;
    f.enc = pcm::encoding::integer;
    f.bytes = 1;
    f.data_at = 44;
    f.frames = 1500;
    for (std::uint64_t room = 0; room < 3000; ++room) {
        testing_support::failing_sink out(room);
        EXPECT_THROW(pcm::convert(in, out, f), std::system_error) << "room " << room;
    }
    testing_support::failing_sink out(3000);
    EXPECT_NO_THROW(pcm::convert(in, out, f));
    // A file shorter than its frames say is a short read, not stale bytes.
    f.frames = 1501;
    plat::mem_sink sink;
    EXPECT_THROW(pcm::convert(in, sink, f), host::refused);
}

} // namespace
