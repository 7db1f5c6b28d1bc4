// MODs there and back through the programs' steps: where kstconv's step
// makes a module in which every sample has its place, kst2mod's step must
// give a MOD that kstconv turns into that same module, byte for byte. A
// sample without a place comes back empty and would get one; such modules
// are left out, as are the odd lengths a MOD cannot hold. The mutator
// changes a MOD field by field (modmodel.h), and the input's claims of
// sample bytes it lacks are cut to 1 KiB beyond them, so that no run
// spends its time on zeros. Each module the converter made, with one byte
// changed, is held to the model of a well-formed module (wellformed.h).
#include "convert.h"
#include "convertmod.h"
#include "modexport.h"
#include "modmodel.h"
#include "stepio.h"
#include "wellformed.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max);

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_roundtrip: %s\n", what.c_str());
    std::abort();
}

// kstconv's step on a MOD: its module, or nothing where it is refused.
bool module_of(const std::vector<std::uint8_t>& mod, std::vector<std::uint8_t>& module,
               kst::conversion& c) {
    plat::mem_source src(mod, "fuzz.mod");
    testing_support::step_log log;
    testing_support::mem_output out(log);
    testing_support::mem_voice v(log);
    const plat::outcome o = kst::convert_mod(src, c, out, v);
    if (o.how != plat::ended::done) {
        if (o.how != plat::ended::refused || testing_support::where(log, "commit") != log.size())
            finding("kstconv ended otherwise");
        return false;
    }
    module = std::move(out.sink.data);
    return true;
}

struct tally {
    unsigned long runs = 0, compared = 0;
    ~tally() {
        if (runs != 0)
            std::fprintf(stderr, "fuzz_roundtrip: %lu runs, %lu (%.1f%%) compared\n", runs,
                         compared, 100.0 * static_cast<double>(compared) / runs);
    }
} counts;

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max, unsigned seed) {
    std::minstd_rand g(seed);
    static modmodel::song s;
    if (g() % 8 == 0 || !modmodel::parse(data, size, s)) return LLVMFuzzerMutate(data, size, max);
    for (unsigned n = 1 + g() % 3; n > 0; --n) modmodel::mutate(s, g);
    const std::vector<std::uint8_t> b = modmodel::bytes(s);
    if (b.size() > max) return LLVMFuzzerMutate(data, size, max);
    std::memcpy(data, b.data(), b.size());
    return b.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ++counts.runs;
    std::vector<std::uint8_t> mod(data, data + size);
    modmodel::clamp(mod, 1024);
    std::vector<std::uint8_t> module;
    static kst::conversion c1, c2;
    if (!module_of(mod, module, c1)) return 0;
    if (const std::string e = wellformed::mutated_held(module, static_cast<std::uint32_t>(size));
        !e.empty())
        finding(e);

    plat::mem_source src(module, "fuzz.KST");
    testing_support::step_log log;
    testing_support::mem_output out(log);
    testing_support::mem_voice v(log);
    static kst::export_job job;
    const plat::outcome o = kst::export_module(src, job, out, v);
    if (o.how != plat::ended::done)
        finding("kst2mod did not take the converter's module: " + std::string(o.why));
    for (const kst::record& r : job.m.records)
        if (!kst::placed(r)) return 0;
    // A MOD holds words, and a 15-sample song counts its loop starts in
    // bytes: an odd one leaves an odd length or loop start, which comes back
    // moved, and a loop its sample's end cut to a word or a byte is none in
    // a MOD, as kst2mod says. Nothing else the module holds may be lost.
    bool odd = false;
    for (int i = 0; i < job.rep.count; ++i) {
        const kst::loss_at& l = job.rep.warnings[static_cast<std::size_t>(i)];
        if (c1.s.kind == kst::layout::st15 &&
            (l.what == kst::loss::odd_length || l.what == kst::loss::odd_loop ||
             (l.what == kst::loss::loop_lost && l.c - l.b <= 2))) {
            odd = true;
            continue;
        }
        kst::message t;
        kst::describe(l, job.m, t);
        finding("kst2mod lost what the module held: " + std::string(t.view()));
    }
    if (odd) return 0;

    std::vector<std::uint8_t> again;
    if (!module_of(out.sink.data, again, c2))
        finding("kst2mod's MOD is refused: " + testing_support::message(c2.s.rep.refusal, c2.s));
    ++counts.compared;
    if (again != module) {
        std::size_t i = 0;
        while (i < again.size() && i < module.size() && again[i] == module[i]) ++i;
        finding("the module comes back otherwise: " + std::to_string(again.size()) +
                " bytes against " + std::to_string(module.size()) + ", first apart at " +
                std::to_string(i));
    }
    return 0;
}
