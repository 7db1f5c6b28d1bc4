// PCMPREP for DOS: the host program's command line, texts, statuses and
// bytes, over DOS handles and fixed buffers.
#include "cli.h"
#include "dos.h"
#include "dosfile.h"
#include "dosname.h"
#include "fixedtext.h"
#include "wavemsg.h"
#include "waveprobe.h"

#include <array>
#include <cstdint>
#include <string_view>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

constexpr dos::program prog{
    "PCMPREP",
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n",
    "PCMPREP [*.wav]\n",
};

constexpr std::uint32_t header_size = 44;
// Blocks are read from the header's last byte on, as the tracker expects it
// as the second .GUS byte.
constexpr std::uint32_t first_pos = header_size - 1;
constexpr std::size_t block_size = 1024;

// Each pair (a, b) of the first n bytes of buff becomes (b ^ 0x80, a) in
// buff1; n is even. The host's core does the same (the DOS tests compare
// their files byte for byte).
void transform(plat::cbytes buff, plat::bytes buff1, std::size_t n) {
    for (std::size_t t = 0; t + 1 < n; t += 2) {
        buff1[t] = static_cast<std::uint8_t>(buff[t + 1] ^ 0x80);
        buff1[t + 1] = buff[t];
    }
}

std::array<std::uint8_t, 4096> window;
std::array<std::uint8_t, 4096> outbuf;
dos::file_source in(window);
dos::atomic_output out(outbuf);
std::array<std::uint8_t, block_size> buff;
std::array<std::uint8_t, block_size> buff1;
dos::path Dateinew;

// The block loop, reading through the source's window where it can.
bool convert() {
    const std::uint32_t length = static_cast<std::uint32_t>(in.size()) - header_size;
    const std::uint32_t rep = length / block_size;
    const std::size_t rest = length % block_size;
    std::uint32_t pos = first_pos;
    for (std::uint32_t y = 0; y < rep; ++y, pos += block_size) {
        plat::cbytes from = in.view(pos, block_size);
        if (from.empty()) {
            if (!in.read_all(pos, buff)) return false;
            from = buff;
        }
        plat::bytes to = out.out().place(pos - first_pos, block_size);
        transform(from, to.empty() ? plat::bytes(buff1) : to, block_size);
        if (to.empty()) out.out().write_at(pos - first_pos, buff1);
    }
    // With an odd length the last pair ends on the file's last byte, which
    // becomes the last .GUS byte: read it too, write one byte of that pair.
    const std::size_t n = rest + rest % 2;
    if (!in.read_all(pos, plat::bytes(buff.data(), n))) return false;
    transform(buff, buff1, n);
    out.out().write_at(pos - first_pos, plat::cbytes(buff1.data(), rest));
    return true;
}

} // namespace

int dos_main(int argc, char** argv) {
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    const char* Dateiname = argv[1];
    if (plat::dos_output_name(Dateiname, ".GUS", Dateinew) == 0)
        return dos::fail(prog, Dateiname, "no file name to derive the output name from");
    if (!in.open(Dateiname)) {
        dos::out("File not found !\n");
        return dos::fail(prog, Dateiname, dos::reason(in.error()));
    }
    if (dos::same_file(Dateiname, Dateinew.data())) {
        plat::fixed_text<200> why;
        why << "its output name " << Dateinew.data() << " is the file itself";
        return dos::fail(prog, Dateiname, why.view());
    }
    if (in.size() < header_size) {
        plat::fixed_text<100> why;
        why << "too short for a WAVE file (" << static_cast<std::uint32_t>(in.size())
            << " bytes, the header alone takes 44)";
        return dos::fail(prog, Dateiname, why.view());
    }
    // What will not come out as the tracker expects, as the host says it.
    bool read_ok = true;
    const auto notes =
        pcm::probe(in.size(), [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            if (!in.read_all(at, plat::bytes(to, n))) read_ok = false;
        });
    if (!read_ok) return dos::fail(prog, Dateiname, dos::reason(in.error()));
    for (const auto& w : notes) {
        pcm::wave_line l;
        pcm::describe(w, l);
        dos::say(prog, Dateiname, "warning: ", l.view());
    }
    if (!out.begin(Dateinew.data()))
        return dos::fail(prog, Dateinew.data(), dos::reason(out.error()));
    dos::out(prog.banner);
    dos::out("converting...\n");
    if (!convert()) {
        out.abandon();
        return dos::fail(prog, Dateiname,
                         in.error() ? dos::reason(in.error())
                                    : "the file changed while it was read");
    }
    if (!out.commit()) return dos::fail(prog, Dateinew.data(), dos::reason(out.error()));
    return 0;
}
