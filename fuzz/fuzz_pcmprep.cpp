// Arbitrary bytes through the sample converter's core, in memory, as
// PCMPREP runs it. Every input is either refused (shorter than the header,
// or a form not converted) with nothing written, or converted:
// - by the plain rule into exactly input length - 44 bytes: .GUS byte m is
//   input byte m + 44 with its top bit inverted when m is even, input byte
//   m + 42 when m is odd;
// - decoded into exactly 2 bytes per whole frame of the data chunk, as its
//   size says (the rest of the file where that is 0 or past the end), the
//   second byte the top byte of a data size of that length.
// The look may read anywhere in the file, but never past its end.
#include "memfile.h"
#include "pairrule.h"
#include "pcmthrow.h"
#include "posfile.h"
#include "wavedecode.h"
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
    auto read = [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
        if (at > size || n > size - at) finding("look read past the end");
        if (!in.read_all(at, plat::bytes(to, n))) finding("a read in bounds came back short");
    };
    pcm::wave_look look;
    try {
        pcm::check_size(in);
        pcm::probe(size, read);
        look = pcm::look(size, read);
        if (look.how == pcm::wave_look::refuse) {
            if (look.refusal == pcm::wave_refusal::none) finding("refused without a reason");
            return 0;
        }
        if (look.how == pcm::wave_look::decode)
            pcm::convert(in, out, look.form);
        else
            pcm::convert(in, out);
    } catch (const plat::refused&) {
        if (size >= 44) finding("refused " + std::to_string(size) + " bytes");
        if (!out.data.empty()) finding("wrote before refusing");
        return 0;
    }
    if (size < 44) finding("accepted " + std::to_string(size) + " bytes");
    if (look.how == pcm::wave_look::decode) {
        const pcm::wave_form& f = look.form;
        const std::uint64_t at = f.data_at;
        if (at < 20 || at > size) finding("data at " + std::to_string(at));
        // The data chunk's size, read here from its header.
        const std::uint64_t claimed = static_cast<std::uint64_t>(data[at - 4]) |
                                      static_cast<std::uint64_t>(data[at - 3]) << 8 |
                                      static_cast<std::uint64_t>(data[at - 2]) << 16 |
                                      static_cast<std::uint64_t>(data[at - 1]) << 24;
        const std::uint64_t room = size - at;
        const std::uint64_t bytes = claimed == 0 || claimed > room ? room : claimed;
        if (f.frame_bytes() == 0) finding("frames of 0 bytes");
        if (f.frames != bytes / f.frame_bytes())
            finding(std::to_string(f.frames) + " frames in " + std::to_string(bytes) + " bytes");
        if (out.data.size() != 2 * f.frames)
            finding("wrote " + std::to_string(out.data.size()) + " bytes for " +
                    std::to_string(f.frames) + " frames");
        if (out.data.size() >= 2 &&
            out.data[1] !=
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(out.data.size()) >> 24))
            finding("second byte is not the data size's top byte");
        return 0;
    }
    if (out.data.size() != size - 44)
        finding("wrote " + std::to_string(out.data.size()) + " bytes of " + std::to_string(size));
    for (std::size_t m = 0; m < out.data.size(); ++m) {
        const std::uint8_t want =
            m % 2 == 0 ? static_cast<std::uint8_t>(data[m + 44] ^ 0x80) : data[m + 42];
        if (out.data[m] != want) finding("byte " + std::to_string(m));
    }
    return 0;
}
