// PCMPREP for DOS: the host program's command line, texts, statuses and
// bytes, from the same conversion step, over DOS handles and fixed buffers.
// One file, or the files a pattern matches, per call.
#include "convertwave.h"
#include "doscli.h"

#include <string_view>

namespace {

constexpr dos::program prog{
    "PCMPREP", pcm::banner, "PCMPREP [*.wav]\n", ".GUS", ".GUS file",
};

// --raw: the bytes from offset 44 on, whatever the header says, as before.
bool raw = false;
pcm::wave_line words;

plat::outcome convert(plat::source& in, plat::output& out, plat::voice& v) {
    return pcm::convert_wave(in, out, v, raw, words);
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
    return dos::each_file<4096>(prog, argc, argv, convert);
}
