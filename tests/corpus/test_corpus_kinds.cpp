// Files that are no MOD, held to what the MOD players make of them: a file
// that both libopenmpt and libxmp refuse, kstconv refuses too, and a song
// kstconv reads without a tag it knows, one of them reads as well. The
// files are made here: the kinds a music folder holds, a few untagged MODs,
// and headers of random bytes.
#include "convert.h"
#include "modbuilder.h"

#include <libopenmpt/libopenmpt.hpp>
#ifdef KST_HAVE_XMP
#include <xmp.h>
#endif

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;
using testing_support::mod_builder;
using testing_support::st_builder;

bool openmpt_reads(const bytes& f) {
    std::ostringstream log;
    try {
        openmpt::module m(std::vector<char>(f.begin(), f.end()), log);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool xmp_reads(const bytes& f) {
#ifdef KST_HAVE_XMP
    xmp_context ctx = xmp_create_context();
    const bool ok = xmp_load_module_from_memory(ctx, const_cast<std::uint8_t*>(f.data()),
                                                static_cast<long>(f.size())) == 0;
    if (ok) xmp_release_module(ctx);
    xmp_free_context(ctx);
    return ok;
#else
    (void)f;
    return false;
#endif
}

bool kstconv_reads(const bytes& f) {
    try {
        testing_support::convert(f);
        return true;
    } catch (const host::refused&) {
        return false;
    }
}

bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

bytes padded(bytes b, std::size_t n, std::uint8_t fill = 0) {
    b.resize(n, fill);
    return b;
}

struct file_case {
    const char* what;
    bytes file;
    bool converts; // what kstconv must make of it
};

std::vector<file_case> cases() {
    const bytes untagged = mod_builder()
                               .tag("WXYZ")
                               .sample(1, "lead", 2000, 64)
                               .cell(0, 0, 0, {0x11, 0xAC, 0, 0})
                               .bytes();
    return {
        {"20,000 zero bytes", bytes(20000, 0), false},
        {"a MOD header of zeros and one pattern", bytes(2108, 0), false},
        {"an MP3 whose ID3 tag is padded with zeros", padded(text("ID3\3"), 20000), false},
        {"a JPEG", padded({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, 5000, 0x41),
         false},
        {"a PDF", padded(text("%PDF-1.4\n"), 5000, 'x'), false},
        {"a text file", padded(text("Greetings to all\r\n"), 4000, 'x'), false},
        {"bytes of 0x81", bytes(3000, 0x81), false},
        {"a MOD with a tag no tracker wrote", untagged, true},
        {"a 15-sample song",
         st_builder()
             .sample(1, "lead", 2000, 64)
             .orders({0})
             .cell(0, 0, 0, {0x01, 0xAC, 0x10, 0})
             .bytes(),
         true},
    };
}

TEST(Kinds, KstconvRefusesWhatThePlayersRefuseAndReadsWhatTheyRead) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        const bool lib = openmpt_reads(c.file) || xmp_reads(c.file);
        EXPECT_EQ(kstconv_reads(c.file), c.converts);
        EXPECT_EQ(lib, c.converts) << "the players' reading has changed";
    }
}

// Headers of random bytes where a 15-sample song's or an untagged MOD's
// would stand, followed by room for patterns and samples: what neither
// player reads, kstconv does not convert.
TEST(Kinds, RandomHeadersBothPlayersRefuseAreRefused) {
    std::mt19937 rng(1084);
    int refused_by_both = 0;
    for (int n = 0; n < 300; ++n) {
        bytes f(1084 + 1024 * 4 + 4000);
        for (std::size_t i = 0; i < 1084; ++i) f[i] = static_cast<std::uint8_t>(rng());
        // Half of them with printable titles and small bytes, as a song's
        // header is more often than noise.
        if (n % 2)
            for (std::size_t i = 0; i < 1084; ++i) f[i] = static_cast<std::uint8_t>(f[i] % 64);
        if (openmpt_reads(f) || xmp_reads(f)) continue;
        ++refused_by_both;
        EXPECT_FALSE(kstconv_reads(f)) << "header " << n;
    }
    EXPECT_GT(refused_by_both, 100);
}

} // namespace
