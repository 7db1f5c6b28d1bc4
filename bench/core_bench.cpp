// Micro-benchmark of the two conversion cores in memory, without files or
// process start-up: what the converters cost per byte once I/O is free.
#include "memfile.h"
#include "pairrule.h"
#include "pcmthrow.h"
#include "posfile.h"
#include "songgen.h"
#include "tracks.h"
#include "translate.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int patterns = 64;
constexpr std::size_t pattern_area = mod::pattern_bytes * patterns;

const std::vector<bench::u8>& song() {
    static const std::vector<bench::u8> s = bench::make_mod(patterns, 0, 0);
    return s;
}

// Every cell of the song translated and every track packed, in the order
// the module holds them; bytes are those of the MOD's pattern area.
void translate_and_pack(benchmark::State& state) {
    const auto& mod = song();
    plat::mem_sink sink;
    for (auto _ : state) {
        kst::outpos out{sink, 0};
        for (int c = 0; c < kst::channels; ++c)
            for (int p = 0; p < patterns; ++p) {
                kst::track t;
                for (int r = 0; r < kst::rows; ++r) {
                    const bench::u8* at = mod.data() + mod::header_size + mod::pattern_bytes * p +
                                          mod::row_bytes * r + mod::cell_size * c;
                    t[r] = kst::translate_cell(mod::load_cell(at), static_cast<kst::u8>(p),
                                               static_cast<kst::u8>(r), 0);
                }
                kst::pack_track(t, out);
            }
        benchmark::DoNotOptimize(sink.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pattern_area));
}
BENCHMARK(translate_and_pack);

// The same through the step itself: column reads by positioned reads.
void write_tracks(benchmark::State& state) {
    const auto& mod = song();
    plat::mem_source src(mod);
    plat::mem_sink sink;
    for (auto _ : state) {
        kst::outpos out{sink, 0};
        kst::write_tracks(src, out, mod::header_size, 0, patterns - 1);
        benchmark::DoNotOptimize(sink.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pattern_area));
}
BENCHMARK(write_tracks);

constexpr std::size_t wave_data = 1 << 20;

// The pair transform alone over 1 MiB, block by block.
void transform(benchmark::State& state) {
    std::vector<pcm::block> in(wave_data / pcm::block_size);
    std::vector<pcm::block> out(in.size());
    bench::noise rnd(1);
    for (auto& b : in) bench::fill_samples(rnd, b.data(), b.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i) pcm::transform(in[i], out[i], pcm::block_size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wave_data));
}
BENCHMARK(transform);

// The whole sample core on a 1 MiB WAVE in memory: positioned reads,
// transform, positioned writes.
void convert(benchmark::State& state) {
    std::vector<bench::u8> wav(pcm::header_size + wave_data);
    const auto h = bench::wave_header(wave_data);
    std::copy(h.begin(), h.end(), wav.begin());
    bench::noise rnd(2);
    bench::fill_samples(rnd, wav.data() + h.size(), wave_data);
    plat::mem_source src(wav);
    plat::mem_sink sink;
    for (auto _ : state) {
        pcm::convert(src, sink);
        benchmark::DoNotOptimize(sink.data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wave_data));
}
BENCHMARK(convert);

} // namespace

BENCHMARK_MAIN();
