// Writes the bundled examples: tune.mod, a short 4-channel ProTracker song
// with synthesized samples, and tone.wav, a plain 16-bit PCM tone. Both are
// made here, deterministically, so nothing of anyone else's music is shipped.
//
//   makeexamples DIR    writes DIR/tune.mod and DIR/tone.wav
#include "kstfmt.h"
#include "modbuilder.h"
#include "modfmt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

using u8 = std::uint8_t;

// Signed 8-bit audio. Loop fields are in bytes here and are halved when handed to the builder, so
// they should be even.
struct sample {
    const char* name;
    std::vector<int8_t> data;
    int volume;
    int loop_start; // bytes
    int loop_len;   // bytes, 0 for none
};

std::uint32_t seed = 0x1234567;
// Advances the shared seed, so the order of calls decides the bytes written. Takes bits 16 to 23,
// as the low bits of such a generator repeat quickly, and gives -128 to 127.
int noise() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) & 0xFF) - 128;
}

// shape receives the position within a cycle, from 0 up to but not including 1, and must return -1
// to 1, so that the scale of 100 fits a signed byte. Looped samples need len to be a multiple of
// period, or the loop would click: 1024 / 32 is 32 whole cycles.
std::vector<int8_t> wave(int len, int period, double (*shape)(double)) {
    std::vector<int8_t> d(len);
    for (int i = 0; i < len; ++i)
        d[i] =
            static_cast<int8_t>(std::lround(100 * shape(static_cast<double>(i % period) / period)));
    return d;
}

double triangle(double x) {
    return x < 0.5 ? 4 * x - 1 : 3 - 4 * x;
}
double saw(double x) {
    return 2 * x - 1;
}
// With a period of 16, positions 0 to 4 are high and the other 11 low, since 5 / 16 is already
// above 0.3.
double pulse(double x) {
    return x < 0.3 ? 1 : -1;
}

// The factor 0.9 bounds the noise at about 115. With a decay of 7 the end has faded to roughly a
// thousandth, which rounds to silence.
std::vector<int8_t> burst(int len, double decay) {
    std::vector<int8_t> d(len);
    for (int i = 0; i < len; ++i)
        d[i] = static_cast<int8_t>(std::lround(noise() * 0.9 * std::exp(-decay * i / len)));
    return d;
}

// The phase step falls from 0.14 to about 0.02 radians, so a cycle stretches from some 45 samples
// to over 300: the falling pitch of a drum. Summing the steps keeps the wave continuous while the
// pitch changes.
std::vector<int8_t> kick(int len) {
    std::vector<int8_t> d(len);
    double phase = 0;
    for (int i = 0; i < len; ++i) {
        double t = static_cast<double>(i) / len;
        phase += 0.02 + 0.12 * std::exp(-8 * t);
        d[i] = static_cast<int8_t>(std::lround(120 * std::sin(phase) * std::exp(-4 * t)));
    }
    return d;
}

// Periods 856 (C-1, entry 13) up, one octave and a half.
constexpr std::array<int, 24> per = [] {
    std::array<int, 24> p{};
    // Evaluated at compile time, so a table with fewer than 36 entries would not build.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = kst::periods[12 + i];
    return p;
}();
// Semitones above C that index per; adding 12 goes up an octave.
enum { C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11 };

// All zeros is an empty cell: no sample, no note, no effect.
struct cellv {
    int smp = 0, period = 0, fx = 0, param = 0;
};

using pattern = std::array<std::array<cellv, 4>, 64>;

// fclose comes first in the test so that the file is closed even after a short write, and so that
// an error while flushing counts as failure.
bool write(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<u8> make_mod() {
    std::vector<sample> smp = {
        {"lead triangle", wave(1024, 32, triangle), 48, 0, 1024},
        {"bass saw", wave(2048, 64, saw), 64, 0, 2048},
        {"kick", kick(3000), 64, 0, 0},
        {"hat", burst(1200, 7), 40, 0, 0},
        {"chord pulse", wave(512, 16, pulse), 32, 0, 512},
    };
    const int progression[4] = {C, A, F, G};
    // One note for each fourth row, so 16 notes fill the 64 rows of a pattern. The third pattern
    // has no melody and plays the roots an octave up instead.
    const int melody[2][16] = {{E, G, 12, G, E, D, C, D, E, E, G, 12 + D, 12, 12, B, A},
                               {A, 12, 12 + E, 12, A, G, F, E, D, F, A, 12, B, G, D, G}};
    std::vector<pattern> pats(3);
    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 64; ++r) {
            int bar = r / 16;
            int root = progression[bar];
            auto& row = pats[p][r];
            if (p < 2 && r % 4 == 0) row[0] = {1, per[melody[p][r / 4] % 24], 0, 0};
            if (p == 2 && r % 8 == 0)
                row[0] = {1, per[(root + 12) % 24], mod::fx::volume_slide, 0x02};
            if (r % 8 == 0) row[1] = {2, per[root], 0, 0};
            if (r % 8 == 4)
                row[1] = {2, per[root + 12 > 23 ? root : root + 12], mod::fx::set_volume, 40};
            // Row 10 of a bar satisfies both tests; the kick is checked first and wins, leaving
            // the hat rows 2, 6 and 14.
            if (r % 16 == 0 || r % 16 == 10)
                row[2] = {3, per[0], 0, 0};
            else if (r % 4 == 2)
                row[2] = {4, per[12], mod::fx::set_volume, 24};
            // Effect 0 with a parameter is an arpeggio, here adding 3 and 7 semitones, a minor
            // chord.
            if (r % 16 == 0) row[3] = {5, per[root + 12 > 23 ? root : root + 12], 0, 0x37};
        }
    }
    // A cell holds one effect, so this replaces the arpeggio on the very first chord but keeps its
    // note. It must follow the loop, which would overwrite it.
    pats[0][0][3].fx = mod::fx::set_speed;
    pats[0][0][3].param = 6;

    testing_support::mod_builder b;
    b.title("kestro example tune").orders({0, 1, 0, 2}).restart(mod::no_restart);
    for (std::size_t n = 0; n < smp.size(); ++n) {
        const sample& s = smp[n];
        // Samples count from 1, matching the numbers in the cells, where 0 means none.
        const int k = static_cast<int>(n + 1);
        // The format counts loops in two-byte words, so 1024 bytes become 512; a length of one
        // word means no loop.
        b.sample(k, s.name, static_cast<std::uint32_t>(s.data.size()), static_cast<u8>(s.volume),
                 static_cast<std::uint16_t>(s.loop_start / 2),
                 static_cast<std::uint16_t>(s.loop_len ? s.loop_len / 2 : 1));
        b.sample_data(k, std::vector<u8>(s.data.begin(), s.data.end()));
    }
    for (std::size_t p = 0; p < pats.size(); ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) {
                const cellv& v = pats[p][r][c];
                b.cell(static_cast<int>(p), r, c, static_cast<std::uint16_t>(v.period),
                       static_cast<u8>(v.smp), static_cast<u8>(v.fx), static_cast<u8>(v.param));
            }
    return b.bytes();
}

// Lowest byte first: 11025 is 0x2B11 and is written as 11 2B 00 00. n may be at most 4, the width
// of v.
void le(std::vector<u8>& f, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(static_cast<u8>(v >> (8 * i)));
}

std::vector<u8> make_wav() {
    const std::uint32_t rate = 11025, frames = 2757; // a quarter second, odd on purpose
    std::vector<u8> f;
    auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
    tag("RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data
    // header, then the samples.
    le(f, 36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    le(f, 16, 4);
    le(f, 1, 2); // PCM
    le(f, 1, 2); // mono
    le(f, rate, 4);
    le(f, rate * 2, 4);
    le(f, 2, 2);
    le(f, 16, 2);
    tag("data");
    le(f, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Fades over the last 400 frames to avoid a click: full level up to frame 2357, then down
        // to 1/400 at the last.
        double env = std::min(1.0, (frames - i) / 400.0);
        auto v = static_cast<std::int16_t>(
            std::lround(12000 * env * std::sin(2 * std::numbers::pi * 440 * i / rate)));
        le(f, static_cast<std::uint16_t>(v), 2);
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeexamples DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // DIR must already exist, as fopen does not create it. If tune.mod fails, tone.wav is not
    // attempted.
    if (!write(dir + "/tune.mod", make_mod()) || !write(dir + "/tone.wav", make_wav())) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}
