#include "PCMPREP1.h"
#include "atomic.h"
#include "failing_sink.h"
#include "run.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The transform works a word at a time with a pair loop for the tail: every
// count a block can have, against the pair rule, and nothing written past it.
TEST(Transform, EveryEvenCount) {
    const auto d = noise(pcm::block_size, 9);
    pcm::block buff;
    std::copy(d.begin(), d.end(), buff.begin());
    for (std::size_t n = 0; n <= pcm::block_size; n += 2) {
        pcm::block buff1;
        buff1.fill(0xEE);
        pcm::transform(buff, buff1, n);
        for (std::size_t t = 0; t < n; t += 2) {
            ASSERT_EQ(buff1[t], buff[t + 1] ^ 0x80) << "n " << n << " byte " << t;
            ASSERT_EQ(buff1[t + 1], buff[t]) << "n " << n << " byte " << t + 1;
        }
        for (std::size_t t = n; t < pcm::block_size; ++t)
            ASSERT_EQ(buff1[t], 0xEE) << "n " << n << " wrote byte " << t;
    }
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
        EXPECT_THROW(pcm::probe(in), plat::refused) << n << " bytes";
        EXPECT_THROW(pcm::convert(in, out), plat::refused) << n << " bytes";
        EXPECT_TRUE(out.data.empty());
    }
}

struct header_case {
    const char* what;
    std::size_t at;    // where the canonical header is changed
    const char* bytes; // 4 bytes put there, or nullptr for none
    const char* warns; // part of the warning, or nullptr for none
};

const header_case headers[] = {
    {"canonical PCM", 0, nullptr, nullptr},
    {"big-endian RIFX", 0, "RIFX", "not a WAVE file"},
    {"not WAVE", 8, "AVI ", "not a WAVE file"},
    {"metadata before the data", 36, "LIST", "does not start at offset 44"},
    {"another chunk before fmt", 12, "JUNK", "does not start at offset 44"},
    {"float samples", 20, "\3\0\1\0", "not integer PCM (format tag 3)"},
    {"extensible format", 20, "\xFE\xFF\1\0", "not integer PCM (format tag 65534)"},
};

TEST(Probe, WarnsWhenTheDataIsNotPlainSamplesFrom44) {
    for (const auto& c : headers) {
        auto file = wave(noise(100));
        if (c.bytes) std::memcpy(file.data() + c.at, c.bytes, 4);
        plat::mem_source in(file);
        const auto warnings = pcm::probe(in);
        if (!c.warns) {
            EXPECT_TRUE(warnings.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.what;
        EXPECT_NE(warnings[0].find(c.warns), std::string::npos) << c.what << ": " << warnings[0];
        // The warning changes nothing about the output.
        EXPECT_TRUE(same_bytes(convert(file), expected(file))) << c.what;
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

} // namespace
