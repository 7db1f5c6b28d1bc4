#include "errors.h"
#include "hostfiles.h"
#include "posfile.h"
#include "saidlog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A disk that is full: the kernel's /dev/full answers every write so.
int full_disk() {
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

// What is said, and the status, when writing the output fails for want of
// room: only while an older file of the name still holds its own does the
// line say that both needed room.
TEST(Caught, FullDiskSaysWhenTheOldFileHeldItsRoom) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    const drv::program kstconv{.name = "kstconv", .banner = "", .usage = "", .noun = "module"};
    const std::string plain = "SONG.KST: No space left on device";
    const std::string both = "SONG.KST: No space left on device; replacing it needs room "
                             "for the old and the new module at once";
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
        std::string reason;
        drv::ending e;
        try {
            host::file_sink out(fd, "SONG.KST", 64);
            if (c.replaces) out.replaces();
            const std::vector<std::uint8_t> data(c.write == how::straight ? 64 : 10, 0x11);
            out.write_at(0, data);
            out.close();
        } catch (...) {
            e = host::caught(reason);
        }
        testing_support::said_log log;
        EXPECT_EQ(drv::tell(kstconv, log, "SONG.MOD", "SONG.KST", e), 1);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.err});
    }
}

} // namespace
