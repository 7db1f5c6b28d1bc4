#include "atomic.h"
#include "errors.h"
#include "memfile.h"
#include "posfile.h"
#include "run.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::other_fs_dir;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

std::vector<std::uint8_t> pattern_bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return v;
}

TEST(FileSource, ReadsAnywhereThroughTheWindow) {
    temp_dir dir;
    auto data = pattern_bytes(3 * host::io_chunk + 123);
    write_file(dir / "f", data);
    host::file_source f((dir / "f").string());
    ASSERT_EQ(f.size(), data.size());
    std::mt19937 rng(7);
    // Small and large reads, forwards and backwards, across window edges
    // and past the end.
    for (int i = 0; i < 2000; ++i) {
        std::size_t n = i % 10 == 0 ? rng() % (2 * host::io_chunk) : rng() % 70;
        std::uint64_t off = rng() % (data.size() + 100);
        std::vector<std::uint8_t> buf(n, 0xEE);
        std::size_t got = f.read_at(off, buf);
        std::size_t want = off >= data.size() ? 0 : std::min<std::size_t>(n, data.size() - off);
        ASSERT_EQ(got, want) << "at " << off << " n " << n;
        ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<long>(got),
                               data.begin() + static_cast<long>(off)))
            << "at " << off << " n " << n;
        // A view holds the same bytes, or is empty where it cannot be whole
        // or is larger than the window.
        plat::cbytes v = f.view(off, n);
        bool whole = off + n <= data.size() && n <= host::io_chunk;
        ASSERT_EQ(v.size(), whole ? n : 0) << "view at " << off << " n " << n;
        ASSERT_TRUE(std::equal(v.begin(), v.end(), data.begin() + static_cast<long>(off)))
            << "view at " << off << " n " << n;
    }
}

// The sample converter's pattern: 1024-byte blocks from offset 43, so that
// blocks straddle window edges, up to a last window shorter than the rest.
TEST(FileSource, BlocksAcrossWindowEdgesToTheEnd) {
    temp_dir dir;
    auto data = pattern_bytes(2 * host::io_chunk + 5000);
    write_file(dir / "f", data);
    host::file_source f((dir / "f").string());
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> buf(1024);
    for (std::uint64_t pos = 43; pos < data.size(); pos += buf.size()) {
        std::size_t n = f.read_at(pos, buf);
        ASSERT_EQ(n, std::min<std::size_t>(buf.size(), data.size() - pos)) << "at " << pos;
        got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 43, data.end()));
    EXPECT_EQ(got.size(), data.size() - 43);
}

// The size is taken at open: bytes appended later are not read, and a file
// cut short meanwhile gives a short read, never bytes it no longer holds.
TEST(FileSource, SizeIsTheOneAtOpen) {
    temp_dir dir;
    auto data = pattern_bytes(3 * host::io_chunk);
    write_file(dir / "f", data);
    host::file_source f((dir / "f").string());
    std::uint8_t b[16];
    ASSERT_EQ(f.read_at(0, b), sizeof b);

    auto longer = data;
    longer.resize(data.size() + 100, 0x77);
    write_file(dir / "f", longer);
    EXPECT_EQ(f.read_at(data.size(), b), 0u);
    EXPECT_EQ(f.read_at(data.size() - 4, b), 4u);

    std::filesystem::resize_file(dir / "f", host::io_chunk + 10);
    std::vector<std::uint8_t> big(host::io_chunk);
    EXPECT_EQ(f.read_at(host::io_chunk, big), 10u);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 10,
                           data.begin() + static_cast<long>(host::io_chunk)));
    EXPECT_EQ(f.read_at(2 * host::io_chunk, b), 0u);
}

TEST(FileSource, OpenFailuresSayWhy) {
    temp_dir dir;
    std::filesystem::create_directory(dir / "d");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct open_case {
        std::string path;
        std::errc err; // errc{} for a refusal
    };
    const open_case cases[] = {
        {(dir / "missing").string(), std::errc::no_such_file_or_directory},
        {(dir / "d").string(), std::errc::is_a_directory},
        {(dir / "fifo").string(), std::errc{}}, // refused without blocking on it
    };
    for (const auto& c : cases) {
        try {
            host::file_source f(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(c.err)) << c.path;
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        } catch (const host::refused& e) {
            EXPECT_EQ(c.err, std::errc{}) << c.path << ": " << e.what();
        }
    }
}

// The kernel's copy between files, as the module writer uses it: what was
// written before lands first, the count says how much was copied, and the
// caller writes the rest (zeros past the input's end) and what follows.
TEST(FileSink, CopyFromAFileAndWhereItDeclines) {
    temp_dir dir;
    other_fs_dir other;
    // Larger than a few of the sink's copy steps, which go one by one.
    constexpr std::uint64_t size = 1300000;
    const auto data = pattern_bytes(size);
    write_file(dir / "in", data);
    if (!other.path().empty()) write_file(other.path() / "in", data);
    enum class from_kind { file, other_fs, memory };
    struct copy_case {
        const char* what;
        from_kind kind;
        std::uint64_t from, n;
        std::uint64_t want; // bytes copied; for another file system also 0
    };
    const copy_case cases[] = {
        {"whole span", from_kind::file, 1000, 250000, 250000},
        {"a span of several steps", from_kind::file, 1000, 1200000, 1200000},
        {"past the input's end: a short copy", from_kind::file, size - 10000, 20000, 10000},
        {"several steps, then past the end", from_kind::file, 100000, size, size - 100000},
        {"from the input's end", from_kind::file, size, 10, 0},
        {"nothing asked", from_kind::file, 0, 0, 0},
        {"a memory source: declined", from_kind::memory, 1000, 5000, 0},
        {"another file system", from_kind::other_fs, 1000, 250000, 250000},
    };
    const std::uint8_t head[] = {1, 2, 3, 4, 5, 6, 7};
    const std::uint8_t tail[] = {9, 8, 7};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == from_kind::other_fs && other.path().empty()) {
            std::cout << "  (no second file system: " << c.what << " not tried)\n";
            continue;
        }
        plat::mem_source mem(data);
        std::optional<host::file_source> file;
        if (c.kind != from_kind::memory)
            file.emplace(((c.kind == from_kind::file ? dir.path() : other.path()) / "in").string());
        plat::source& src = file ? static_cast<plat::source&>(*file) : mem;
        {
            host::atomic_output out((dir / "o").string());
            // Still in the write-behind buffer, the last bytes where the
            // copy goes: the copy, which comes later, must win.
            out.out().write_at(0, head);
            const std::uint8_t stale[] = {0xEE, 0xEE, 0xEE, 0xEE};
            if (c.n >= sizeof stale) out.out().write_at(sizeof head, stale);
            const std::uint64_t to = sizeof head;
            const std::uint64_t got = out.out().copy_from(src, c.from, to, c.n);
            if (c.kind == from_kind::other_fs)
                EXPECT_TRUE(got == 0 || got == c.want) << got;
            else
                EXPECT_EQ(got, c.want);
            // The caller's part, as copy_samples does it.
            for (std::uint64_t k = got; k < c.n; ++k) {
                const std::uint64_t at = c.from + k;
                const std::uint8_t b = at < data.size() ? data[at] : 0;
                out.out().write_at(to + k, plat::cbytes(&b, 1));
            }
            out.out().write_at(to + c.n, tail);
            out.commit();
        }
        std::vector<std::uint8_t> want(head, head + sizeof head);
        for (std::uint64_t k = 0; k < c.n; ++k)
            want.push_back(c.from + k < data.size() ? data[c.from + k] : 0);
        want.insert(want.end(), tail, tail + sizeof tail);
        EXPECT_EQ(read_file(dir / "o"), want);
    }
}

TEST(FileSink, BatchedWritesLandWhereTheySay) {
    temp_dir dir;
    std::vector<std::uint8_t> want(2 * host::io_chunk + 999, 0);
    {
        host::atomic_output out((dir / "o").string());
        std::mt19937 rng(3);
        // Mostly consecutive small writes, with jumps back and large blocks;
        // a block larger than the buffer cannot be placed.
        std::uint64_t pos = 0;
        for (int i = 0; i < 3000; ++i) {
            std::size_t n = i % 97 == 0 ? host::io_chunk + rng() % 1000 : 1 + rng() % 9;
            if (i % 13 == 0) pos = rng() % (want.size() - n);
            if (pos + n > want.size()) pos = 0;
            std::vector<std::uint8_t> d(n);
            for (auto& b : d) b = static_cast<std::uint8_t>(rng());
            // Every third one filled in place in the sink's buffer, where it can.
            plat::bytes room = i % 3 == 0 ? out.out().place(pos, n) : plat::bytes{};
            if (!room.empty()) {
                ASSERT_EQ(room.size(), n);
                std::copy(d.begin(), d.end(), room.begin());
            } else {
                out.out().write_at(pos, d);
            }
            std::copy(d.begin(), d.end(), want.begin() + static_cast<long>(pos));
            pos += n;
        }
        // The last byte makes the file its full length.
        std::uint8_t last = 0x5A;
        out.out().write_at(want.size() - 1, plat::cbytes(&last, 1));
        want.back() = last;
        out.commit();
    }
    EXPECT_EQ(read_file(dir / "o"), want);
}

TEST(AtomicOutput, ReplacesOnlyOnCommit) {
    temp_dir dir;
    write_file(dir / "o", {1, 2, 3});
    {
        host::atomic_output out((dir / "o").string());
        const std::uint8_t d[] = {9, 9};
        out.out().write_at(0, d);
        out.out().flush();
        EXPECT_EQ(read_file(dir / "o"), (std::vector<std::uint8_t>{1, 2, 3}));
        // Dropped without commit, as on any failure.
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
    EXPECT_EQ(read_file(dir / "o"), (std::vector<std::uint8_t>{1, 2, 3}));
    {
        host::atomic_output out((dir / "o").string());
        const std::uint8_t d[] = {7};
        out.out().write_at(0, d);
        out.commit();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
    EXPECT_EQ(read_file(dir / "o"), (std::vector<std::uint8_t>{7}));
}

TEST(AtomicOutput, NewFileGetsTheOrdinaryMode) {
    temp_dir dir;
    mode_t old = umask(022);
    {
        host::atomic_output out((dir / "o").string());
        out.commit();
    }
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((dir / "o").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AtomicOutput, FailedRenameLeavesNoTemporaryFile) {
    temp_dir dir;
    std::filesystem::create_directory(dir / "o");
    write_file(dir / "o" / "keep", {1});
    {
        host::atomic_output out((dir / "o").string());
        EXPECT_THROW(out.commit(), std::system_error);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
    EXPECT_EQ(read_file(dir / "o" / "keep"), std::vector<std::uint8_t>{1});
}

// An older file marked read-only while the new one was being written is
// kept as well: the mark is checked again just before the rename. By its
// mode bits, so that it holds for root too.
TEST(AtomicOutput, OlderFileMadeReadOnlyMeanwhileIsKept) {
    temp_dir dir;
    const std::string target = (dir / "o").string();
    write_file(target, {1, 2, 3});
    {
        host::atomic_output out(target);
        const std::uint8_t d[] = {7};
        out.out().write_at(0, d);
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        try {
            out.commit();
            ADD_FAILURE() << "replaced";
        } catch (const host::refused& e) {
            EXPECT_EQ(std::string(e.what()), target + " is read-only; it is left as it is");
        }
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(read_file(target), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
}

// An output written whole and closed (ready) leaves its name as it was
// until it is put in place, and nothing once dropped: a call of several
// files puts each in place in its turn, or not at all.
TEST(AtomicOutput, ReadyChangesNothingUntilPut) {
    for (const bool older : {false, true}) {
        for (const bool put : {false, true}) {
            SCOPED_TRACE(std::string(older ? "an older file" : "a new name") +
                         (put ? ", put" : ", dropped"));
            temp_dir dir;
            const std::string target = (dir / "o").string();
            if (older) write_file(target, {1, 2, 3});
            const std::vector<std::string> before = dir.entries();
            {
                host::atomic_output out(target);
                const std::uint8_t d[] = {7};
                out.out().write_at(0, d);
                out.ready();
#ifdef __linux__
                EXPECT_EQ(dir.entries().size(), before.size() + (older ? 1 : 0))
                    << "a new name has none before it is put";
#endif
                if (older) {
                    EXPECT_EQ(read_file(target), (std::vector<std::uint8_t>{1, 2, 3}));
                }
                if (put) out.put();
            }
            if (put) {
                EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
                EXPECT_EQ(read_file(target), std::vector<std::uint8_t>{7});
            } else {
                EXPECT_EQ(dir.entries(), before);
                if (older) {
                    EXPECT_EQ(read_file(target), (std::vector<std::uint8_t>{1, 2, 3}));
                }
            }
        }
    }
}

// A new output has no name until it is complete, so a folder being
// filled shows only finished files; a name that is taken meanwhile is
// replaced as an older file is, unless it is read-only.
TEST(AtomicOutput, NewFileIsNamedOnlyOnCommit) {
    enum class meanwhile { nothing, a_file, a_read_only_file, no_commit };
    struct new_case {
        const char* what;
        meanwhile m;
        std::vector<std::uint8_t> left; // what the name holds afterwards
    };
    const new_case cases[] = {
        {"nothing else", meanwhile::nothing, {7}},
        {"another file takes the name", meanwhile::a_file, {7}},
        {"a read-only file takes the name", meanwhile::a_read_only_file, {1}},
        {"dropped without commit", meanwhile::no_commit, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::string target = (dir / "o").string();
        {
            host::atomic_output out(target);
            const std::uint8_t d[] = {7};
            out.out().write_at(0, d);
            out.out().flush();
#ifdef __linux__
            EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "a name before the commit";
#endif
            if (c.m == meanwhile::a_file || c.m == meanwhile::a_read_only_file)
                write_file(target, {1});
            if (c.m == meanwhile::a_read_only_file) {
                ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
                EXPECT_THROW(out.commit(), host::refused);
            } else if (c.m != meanwhile::no_commit) {
                out.commit();
            }
        }
        if (c.left.empty()) {
            EXPECT_EQ(dir.entries(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"o"});
            EXPECT_EQ(read_file(target), c.left);
        }
    }
}

} // namespace
