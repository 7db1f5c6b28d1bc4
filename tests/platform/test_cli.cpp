#include "cli.h"
#include "posfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A disk that is full: the kernel's /dev/full answers every write so.
int full_disk() {
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

// What guard says, and the status it gives, when writing the output fails
// for want of room: only while an older file of the name still holds its
// own does the line say that both needed room.
TEST(Guard, FullDiskSaysWhenTheOldFileHeldItsRoom) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const plat::program kstconv{"kstconv", "", "", "module"};
    const std::string plain = "kstconv: SONG.KST: No space left on device\n";
    const std::string both = "kstconv: SONG.KST: No space left on device; replacing it needs room "
                             "for the old and the new module at once\n";
    enum class how { straight, buffered };
    struct full_case {
        const char* what;
        bool replaces;
        how write;
        std::string err;
    };
    const full_case cases[] = {
        {"a block past the buffer, while replacing", true, how::straight, both},
        {"what the close flushes, while replacing", true, how::buffered, both},
        {"a block past the buffer, a new file", false, how::straight, plain},
        {"what the close flushes, a new file", false, how::buffered, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = full_disk();
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStderr();
        const int st = plat::guard(kstconv, "SONG.MOD", [&] {
            plat::file_sink out(fd, "SONG.KST", 64);
            if (c.replaces) out.replaces();
            const std::vector<std::uint8_t> data(c.write == how::straight ? 64 : 10, 0x11);
            out.write_at(0, data);
            out.close();
            return plat::ok;
        });
        EXPECT_EQ(st, plat::failed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
}

} // namespace
