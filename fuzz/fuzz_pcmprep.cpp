// Arbitrary bytes through PCMPREP's step, convert_wave, in memory, on a
// source and sink that fail as the input's plan says (faults.h); the plan's
// last byte picks --raw. Every input is refused with nothing kept (every
// file without the RIFF and WAVE tags, unless --raw), or converted:
// - by the plain rule (--raw, or a RIFF WAVE file without a fmt or a data
//   chunk) into exactly input length - 44 bytes: .GUS byte m is
//   input byte m + 44 with its top bit inverted when m is even, input byte
//   m + 42 when m is odd;
// - decoded into 2 bytes per whole frame of the data chunk, each sample
//   the value the manual page gives, computed here by a decoder of the
//   harness's own (pcmvalue.h), laid out by the pair rule.
// A stretched plan repeats the samples past one step of the pair rule
// (512 KiB) or one view of the decode (128 KiB), so that steps follow one
// another.
#include "convertwave.h"
#include "faults.h"
#include "pcmvalue.h"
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

pcm::wave_look look_at(const std::vector<std::uint8_t>& d) {
    return pcm::look(d.size(), [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
        if (at > d.size() || n > d.size() - at) finding("look read past the end");
        std::memcpy(to, d.data() + at, n);
    });
}

// The file as the step sees it: the input, or stretched. A stretched file
// repeats its bytes from the data on, and its data chunk says 0 (reads to
// the end) or its new size.
std::vector<std::uint8_t> file_of(const std::uint8_t* d, std::size_t n, const faults::plan& p) {
    std::vector<std::uint8_t> f(d, d + n);
    if (!p.stretch || n <= 44) return f;
    const pcm::wave_look l = look_at(f);
    const std::size_t from = l.how == pcm::wave_look::decode ? l.form.data_at : 44;
    if (from >= n) return f;
    // Past one step of its loop: the pair rule's, or the decode's view.
    const bool decoded = l.how == pcm::wave_look::decode && !(p.extra & 0x80);
    const std::size_t want = (decoded ? from + pcm::view_step : 44 + pcm::step) + p.extra * 37u;
    while (f.size() < want) f.insert(f.end(), d + from, d + std::min(n, from + want - f.size()));
    if (from >= 8 && decoded) {
        const auto size = static_cast<std::uint32_t>(p.extra & 0x40 ? 0 : f.size() - from);
        plat::store_le32(f.data() + from - 4, size);
    }
    return f;
}

void check_plain(const std::vector<std::uint8_t>& in, const std::vector<std::uint8_t>& out) {
    if (out.size() != in.size() - 44)
        finding("wrote " + std::to_string(out.size()) + " bytes of " + std::to_string(in.size()));
    for (std::size_t m = 0; m < out.size(); ++m) {
        const std::uint8_t want =
            m % 2 == 0 ? static_cast<std::uint8_t>(in[m + 44] ^ 0x80) : in[m + 42];
        if (out[m] != want) finding("plain byte " + std::to_string(m));
    }
}

void check_decoded(const std::vector<std::uint8_t>& in, const pcm::wave_form& f,
                   const std::vector<std::uint8_t>& out) {
    const std::uint64_t at = f.data_at;
    if (at < 20 || at > in.size()) finding("data at " + std::to_string(at));
    const std::uint64_t claimed = plat::load_le32(in.data() + at - 4);
    const std::uint64_t room = in.size() - at;
    const std::uint64_t bytes = claimed == 0 || claimed > room ? room : claimed;
    const std::size_t frame = f.frame_bytes();
    if (frame == 0) finding("frames of 0 bytes");
    if (f.frames != bytes / frame)
        finding(std::to_string(f.frames) + " frames in " + std::to_string(bytes) + " bytes");
    if (out.size() != 2 * f.frames)
        finding("wrote " + std::to_string(out.size()) + " bytes for " + std::to_string(f.frames) +
                " frames");
    if (out.size() >= 2 &&
        out[1] != static_cast<std::uint8_t>(static_cast<std::uint32_t>(out.size()) >> 24))
        finding("second byte is not the data size's top byte");
    const pcmvalue::form g{f.enc, f.bytes, f.channels};
    for (std::size_t k = 0; k < f.frames; ++k) {
        const pcmvalue::range r = pcmvalue::sample(in.data() + at + k * frame, g);
        const auto low = static_cast<std::uint8_t>(out[2 * k] ^ 0x80);
        if (k + 1 == f.frames) { // the last sample's high byte is not written
            if (low != static_cast<std::uint8_t>(r.lo) && low != static_cast<std::uint8_t>(r.hi))
                finding("low byte of the last sample");
            continue;
        }
        const auto v = static_cast<std::int16_t>(low | out[2 * k + 3] << 8);
        if (v < r.lo || v > r.hi)
            finding("sample " + std::to_string(k) + " is " + std::to_string(v) + ", not " +
                    std::to_string(r.lo) + (r.lo != r.hi ? " to " + std::to_string(r.hi) : ""));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < faults::plan_size) return 0;
    const faults::plan p = faults::plan_of(data);
    const std::vector<std::uint8_t> file =
        file_of(data + faults::plan_size, size - faults::plan_size, p);
    const bool raw = p.extra & 0x80;

    faults::source in(file, p);
    testing_support::step_log log;
    faults::output out(log, p);
    testing_support::mem_voice v(log);
    pcm::wave_line words;
    const plat::outcome o = pcm::convert_wave(in, out, v, raw, words);
    if (const std::string e = faults::ended_as_failed(o, log, p, in.cut); !e.empty()) finding(e);

    const std::size_t begin = testing_support::where(log, "begin");
    const bool riff_wave = file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
                           std::memcmp(file.data() + 8, "WAVE", 4) == 0;
    if (!raw && !riff_wave) {
        if (o.how != plat::ended::refused || begin != log.size())
            finding("took a file that is no RIFF WAVE");
        return 0;
    }
    if (file.size() < 44) {
        if (o.how != plat::ended::refused || begin != log.size())
            finding("took " + std::to_string(file.size()) + " bytes");
        return 0;
    }
    const pcm::wave_look look = look_at(file);
    // What the look found: its warnings before the output is begun, its
    // notes once it is committed, one line each.
    const pcm::wave_notes found =
        raw ? pcm::probe(file.size(), [&](std::uint64_t at, std::uint8_t* to,
                                          std::size_t n) { std::memcpy(to, file.data() + at, n); })
            : look.notes;
    std::size_t warned = 0, noted = 0;
    for (const auto& w : found) ++(pcm::is_warning(w.code) ? warned : noted);
    if (begin != log.size() && !in.cut) {
        if (begin != warned) finding(std::to_string(begin) + " lines before the begin");
        for (std::size_t i = 0; i < begin; ++i)
            if (log[i].rfind("warning: ", 0) != 0 || log[i].size() <= 9)
                finding("no warning before the begin");
    }
    const std::size_t committed = testing_support::where(log, "commit");
    const bool done = o.how == plat::ended::done;
    if (log.size() - std::min(log.size(), committed + 1) != (done ? noted : 0))
        finding("the notes not said once the output is in place");
    for (std::size_t i = committed + 1; i < log.size(); ++i)
        if (log[i].rfind("note: ", 0) != 0 || log[i].size() <= 6) finding("no note after commit");
    if (!raw && look.how == pcm::wave_look::refuse) {
        if (o.how != plat::ended::refused || begin != log.size()) finding("a refused form went on");
        return 0;
    }
    if (in.cut || o.how == plat::ended::not_begun) return 0;
    if (o.how == plat::ended::refused) finding("refused a whole file: " + std::string(o.why));
    if (begin + 3 >= log.size() || log[begin + 1].rfind("text: PCMPREP ", 0) != 0 ||
        log[begin + 2] != "text: converting...\n")
        finding("the banner and the start not said");

    auto& got = out.sink.data();
    if (raw || look.how == pcm::wave_look::plain)
        check_plain(file, got);
    else
        check_decoded(file, look.form, got);
    return 0;
}
