// PCMPREP: each WAVE file named in, one headerless .GUS sample beside it out.
#include "PCMPREP1.h"
#include "atomic.h"
#include "cli.h"
#include "errors.h"
#include "names.h"
#include "waveprobe.h"

#include <cstdio>
#include <string>

#ifndef KST_VERSION
#define KST_VERSION "0"
#endif

namespace {

const plat::program prog{
    "PCMPREP",
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample for the GUS "
    "tracker\n",
    "usage: PCMPREP FILE.WAV...\n",
};

// What the probe found, in the user's words: what will come out wrong, and
// what to do about it.
std::string text(const pcm::wave_note& w) {
    const std::string n = std::to_string(w.value);
    switch (w.code) {
    case pcm::wave_warning::not_wave:
        return "not a WAVE file (no RIFF/WAVE tags); converted all the same, as if its first 44 "
               "bytes were a WAVE header";
    case pcm::wave_warning::no_data:
        return "it has no data chunk; everything from offset 44 on is converted as samples";
    case pcm::wave_warning::data_at:
        return "its sample data starts at offset " + n +
               ", not 44, so the output also holds header bytes; save it as a plain PCM WAVE "
               "without extra chunks";
    case pcm::wave_warning::no_format:
        return "it has no fmt chunk before its data, so its sample format is unknown";
    case pcm::wave_warning::not_pcm:
        return "its samples are not integer PCM (format tag " + n +
               (w.value == pcm::format_extensible ? ", subformat " + std::to_string(w.other)
                                                  : std::string()) +
               "); converted all the same, save it as plain PCM";
    case pcm::wave_warning::not_16_bit:
        return "its samples are " + n +
               "-bit, and the tracker takes every two bytes as one 16-bit sample, so they come "
               "out as noise; save it as 16-bit";
    case pcm::wave_warning::channels:
        return "it has " + n + " channels, whose samples alternate in the output; save it as mono";
    case pcm::wave_warning::trailing:
        return "its data chunk holds " + n + " bytes, but " + std::to_string(w.other) +
               " follow its header; the rest (other chunks) is converted as samples too";
    }
    return "warning " + n; // not reached: every code has its text above
}

// One WAVE file of the call; done holds the .GUS files written before it.
int convert_file(const std::string& Dateiname, plat::written& done) {
    return plat::guard(prog, Dateiname, [&] {
        const std::string Dateinew = plat::output_name(Dateiname, ".GUS");
        plat::file_source in = plat::open_input(Dateiname);
        if (plat::same_file(Dateiname, Dateinew))
            throw plat::refused("its output name " + Dateinew + " is the file itself");
        done.check(Dateinew, Dateiname);
        pcm::check_size(in);
        const auto notes =
            pcm::probe(in.size(), [&in](std::uint64_t at, std::uint8_t* to, std::size_t n) {
                in.read_exact(at, plat::bytes(to, n));
            });
        for (const auto& w : notes) plat::say(prog, Dateiname + ": warning: " + text(w));
        plat::warn_dos_name(prog, Dateiname, Dateinew);

        plat::atomic_output out(Dateinew);
        std::printf("%s", prog.banner);
        std::printf("converting...\n");
        std::fflush(stdout);
        pcm::convert(in, out.out());
        out.commit();
        done.add(Dateinew, Dateiname);
        return plat::ok;
    });
}

} // namespace

int main(int argc, char** argv) {
    if (auto st = plat::start(prog, argc, argv)) return *st;
    plat::written done;
    return plat::each_file(argc, argv,
                           [&](const std::string& arg) { return convert_file(arg, done); });
}
