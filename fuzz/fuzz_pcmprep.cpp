// Arbitrary bytes through the sample converter's core, in memory. Every
// input is either refused (shorter than the header) with nothing written,
// or becomes exactly input length - 44 bytes that follow the mapping: .GUS
// byte m is input byte m + 44 with its top bit inverted when m is even,
// input byte m + 42 when m is odd.
#include "PCMPREP1.h"
#include "posfile.h"
#include "waveprobe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_pcmprep: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    plat::mem_source in(plat::cbytes(data, size), "fuzz.wav");
    plat::mem_sink out;
    try {
        pcm::check_size(in);
        // The probe may look anywhere in the file, but never past its end.
        pcm::probe(size, [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            if (at > size || n > size - at) finding("probe read past the end");
            in.read_exact(at, plat::bytes(to, n));
        });
        pcm::convert(in, out);
    } catch (const plat::refused&) {
        if (size >= 44) finding("refused " + std::to_string(size) + " bytes");
        if (!out.data.empty()) finding("wrote before refusing");
        return 0;
    }
    if (size < 44) finding("accepted " + std::to_string(size) + " bytes");
    if (out.data.size() != size - 44)
        finding("wrote " + std::to_string(out.data.size()) + " bytes of " + std::to_string(size));
    for (std::size_t m = 0; m < out.data.size(); ++m) {
        const std::uint8_t want =
            m % 2 == 0 ? static_cast<std::uint8_t>(data[m + 44] ^ 0x80) : data[m + 42];
        if (out.data[m] != want) finding("byte " + std::to_string(m));
    }
    return 0;
}
