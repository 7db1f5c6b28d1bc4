// PCMPREP for DOS: the host program's command line, texts, statuses and
// bytes, from the same conversion steps, over DOS handles and fixed buffers.
// One file, or the files a pattern matches, per call.
#include "dos.h"
#include "doscli.h"
#include "dosfile.h"
#include "fixedtext.h"
#include "pairrule.h"
#include "wavedecode.h"
#include "wavemsg.h"
#include "waveprobe.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr dos::program prog{
    "PCMPREP",
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n",
    "PCMPREP [*.wav]\n",
    ".GUS",
    ".GUS file",
};

std::array<std::uint8_t, 4096> window;
std::array<std::uint8_t, 4096> outbuf;
dos::file_source in(window);
dos::atomic_output out(outbuf);

// --raw: the bytes from offset 44 on, whatever the header says, as before.
bool raw = false;

std::string_view read_failure() {
    return dos::break_pressed() ? "interrupted" : dos::reason(in.error());
}

int convert(const char* Dateiname, const char* Dateinew) {
    if (const int st = dos::open_input(prog, in, Dateiname, Dateinew); st >= 0) return st;
    struct closing {
        ~closing() { in.close(); }
    } closed;
    // Too short, or changed while it was read: in the words of the table.
    auto stopped = [&](const pcm::stop& s) {
        pcm::wave_line l;
        pcm::describe(s, l);
        return dos::fail(prog, Dateiname, l.view());
    };
    if (in.size() < pcm::header_size) return stopped({pcm::stop::too_short, in.size()});
    // How the file converts, and what is said about it, as the host says it.
    bool read_ok = true;
    auto read = [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
        if (!in.read_all(at, plat::bytes(to, n))) read_ok = false;
    };
    pcm::wave_look look;
    if (raw)
        look.notes = pcm::probe(in.size(), read);
    else
        look = pcm::look(in.size(), read);
    if (!read_ok) return dos::fail(prog, Dateiname, read_failure());
    if (look.how == pcm::wave_look::refuse) {
        pcm::wave_line l;
        pcm::describe(look, l);
        return dos::fail(prog, Dateiname, l.view());
    }
    for (const auto& w : look.notes) {
        pcm::wave_line l;
        pcm::describe(w, l);
        dos::say(prog, Dateiname, {pcm::is_warning(w.code) ? "warning: " : "", l.view()});
    }
    if (!out.begin(Dateinew)) return dos::fail_begin(prog, Dateiname, Dateinew, out);
    dos::text(prog.banner);
    dos::text("converting...\n");
    if (const pcm::stop s = look.how == pcm::wave_look::decode
                                ? pcm::decode(in, out.out(), look.form)
                                : pcm::run(in, out.out())) {
        out.abandon();
        if (in.error() || dos::break_pressed()) return dos::fail(prog, Dateiname, read_failure());
        return stopped(s);
    }
    if (!out.commit()) return dos::fail_commit(prog, Dateiname, Dateinew, out);
    return 0;
}

} // namespace

int dos_main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--raw") {
        raw = true;
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (const int st = dos::start(prog, argc, argv); st >= 0) return st;
    return dos::each_file(prog, argc, argv, convert);
}
