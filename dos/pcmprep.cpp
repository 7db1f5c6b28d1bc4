// PCMPREP for DOS: the host program's command line, texts, statuses and
// bytes, from the same conversion steps, over DOS handles and fixed buffers.
#include "PCMPREP1.h"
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
// Must stay a string literal, since the banner pastes it between two others.
#define KST_VERSION "0"
#endif

namespace {

constexpr dos::program prog{
    "PCMPREP",
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n",
    "PCMPREP [*.wav]\n",
};

// Both buffers are static and stand before the objects built over them, which keeps 8 KiB off the
// small stack.
std::array<std::uint8_t, 4096> window;
std::array<std::uint8_t, 4096> outbuf;
dos::file_source in(window);
dos::atomic_output out(outbuf);
dos::path Dateinew;

} // namespace

int dos_main(int argc, char** argv) {
    // A status of 0 or more ends the program here; after a negative one argv[1] is used without
    // another check.
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    const char* Dateiname = argv[1];
    if (plat::dos_output_name(Dateiname, ".GUS", Dateinew) == 0)
        return dos::fail(prog, Dateiname, "no file name to derive the output name from");
    if (!in.open(Dateiname)) {
        dos::out("File not found !\n");
        return dos::fail(prog, Dateiname, dos::reason(in.error()));
    }
    // Checked before the output is begun, so that an input which gives its own name is refused
    // untouched.
    if (dos::same_file(Dateiname, Dateinew.data())) {
        plat::fixed_text<200> why;
        why << "its output name " << Dateinew.data() << " is the file itself";
        return dos::fail(prog, Dateiname, why.view());
    }
    // A file of exactly header_size bytes passes. The 44 in the message is written out, so it must
    // change along with that constant.
    if (in.size() < pcm::header_size) {
        plat::fixed_text<100> why;
        why << "too short for a WAVE file (" << static_cast<std::uint32_t>(in.size())
            << " bytes, the header alone takes 44)";
        return dos::fail(prog, Dateiname, why.view());
    }
    // What will not come out as the tracker expects, as the host says it.
    bool read_ok = true;
    // The callback returns nothing to probe, so a failed read is kept in read_ok and checked
    // before any note, which might rest on bytes never read, is said.
    const auto notes =
        pcm::probe(in.size(), [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            if (!in.read_all(at, plat::bytes(to, n))) read_ok = false;
        });
    if (!read_ok) return dos::fail(prog, Dateiname, dos::reason(in.error()));
    // Warnings alone don't stop the conversion or change the status.
    for (const auto& w : notes) {
        pcm::wave_line l;
        pcm::describe(w, l);
        dos::say(prog, Dateiname, "warning: ", l.view());
    }
    if (!out.begin(Dateinew.data()))
        return dos::fail(prog, Dateinew.data(), dos::reason(out.error()));
    dos::out(prog.banner);
    dos::out("converting...\n");
    // Nonzero means failure: the output is abandoned and commit never reached.
    if (pcm::run(in, out.out())) {
        out.abandon();
        return dos::fail(prog, Dateiname,
                         in.error() ? dos::reason(in.error())
                                    : "the file changed while it was read");
    }
    // Status 0 needs the commit too; its failure is reported under the output's name.
    if (!out.commit()) return dos::fail(prog, Dateinew.data(), dos::reason(out.error()));
    return 0;
}
