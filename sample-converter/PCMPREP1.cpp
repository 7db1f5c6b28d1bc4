// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
#include "atomic.h"
#include "cli.h"
#include "errors.h"
#include "names.h"
#include "pairrule.h"
#include "wavedecode.h"
#include "wavemsg.h"
#include "waveprobe.h"

#include <cstdio>
#include <string>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

// A decoded step's input comes from the read window.
static_assert(pcm::view_step <= plat::io_chunk);

// --raw: the bytes from offset 44 on, whatever the header says.
const plat::own_option flags[] = {{"raw"}, {nullptr}};

const plat::program prog{
    .name = "PCMPREP",
    .banner = "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for "
              "the GUS tracker\n",
    .usage = "usage: PCMPREP [-q] [--raw] [-d DIR] FILE.WAV...\n",
    .output = ".GUS file",
    .flags = flags,
};

template <class what> std::string text(const what& w) {
    pcm::wave_line l;
    pcm::describe(w, l);
    return std::string(l.view());
}

void tell(const std::string& Dateiname, const pcm::wave_notes& notes) {
    for (const auto& w : notes)
        plat::say(prog, Dateiname + (pcm::is_warning(w.code) ? ": warning: " : ": ") + text(w));
}

// One WAVE file of the call; done holds the .GUS files written before it.
int convert_file(const plat::command_line& cl, const std::string& Dateiname, plat::written& done,
                 bool raw) {
    return plat::guard(prog, Dateiname, [&] {
        const std::string Dateinew = plat::output_path(cl, Dateiname, ".GUS");
        plat::file_source in = plat::open_input(Dateiname);
        const plat::target_state at = plat::look_at(Dateinew);
        done.check(Dateinew, at, Dateiname, in.id());
        pcm::check_size(in);
        auto read = [&in](std::uint64_t at, std::uint8_t* to, std::size_t n) {
            in.read_exact(at, plat::bytes(to, n));
        };
        pcm::wave_look look;
        if (raw)
            tell(Dateiname, pcm::probe(in.size(), read));
        else
            look = pcm::look(in.size(), read);
        if (look.how == pcm::wave_look::refuse) throw plat::refused(text(look));
        tell(Dateiname, look.notes);
        plat::warn_dos_name(prog, Dateiname, Dateinew);

        plat::atomic_output out(Dateinew, pcm::step, at);
        plat::out(prog.banner);
        plat::out("converting...\n");
        if (look.how == pcm::wave_look::decode)
            pcm::convert(in, out.out(), look.form);
        else
            pcm::convert(in, out.out());
        out.commit();
        done.add(Dateinew, Dateiname, in.id());
        return plat::ok;
    });
}

} // namespace

int main(int argc, char** argv) {
    plat::command_line cl;
    if (auto st = plat::start(prog, argc, argv, cl)) return *st;
    plat::written done;
    const bool raw = !cl.flags.empty();
    return plat::each_file(
        cl, [&](const std::string& arg) { return convert_file(cl, arg, done, raw); });
}
