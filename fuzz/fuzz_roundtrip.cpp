// Arbitrary bytes as a MOD, there and back: where the converter's core
// makes a module in which every sample has its place, kst2mod's core must
// give a MOD that the converter turns into that same module, byte for byte.
// A sample without a place comes back empty and would get one; such
// modules are left out, as are the odd lengths a MOD cannot hold.
#include "convert.h"
#include "kstwalk.h"
#include "memfile.h"
#include "modexport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_roundtrip: %s\n", what.c_str());
    std::abort();
}

std::string said(const kst::problem_at& why) {
    kst::message t;
    kst::describe(why, t);
    return std::string(t.view());
}

// The module of a MOD, or nothing where the converter refuses it.
bool module_of(const std::vector<std::uint8_t>& mod, std::vector<std::uint8_t>& module,
               kst::song& s) {
    plat::mem_source src(mod, "fuzz.mod");
    if (!kst::read_mod(src, s)) return false;
    plat::mem_sink out;
    if (!kst::write_module(s, src, out)) finding("refused while writing");
    module = std::move(out.data);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> mod(data, data + size);
    std::vector<std::uint8_t> module;
    auto s = std::make_unique<kst::song>();
    if (!module_of(mod, module, *s)) return 0;

    plat::mem_source src(module, "fuzz.KST");
    kst::layout_of m;
    kst::problem_at why;
    if (!kst::walk_module(src, m, why))
        finding("the converter's module does not walk: " + said(why));
    for (const kst::record& r : m.records)
        if (!kst::placed(r)) return 0;

    plat::mem_sink out;
    static kst::export_work work;
    kst::export_report rep;
    if (!kst::write_mod(src, m, out, work, rep, why)) finding("write_mod failed: " + said(why));
    // A MOD holds words, and a 15-sample song counts its loop starts in
    // bytes: an odd one leaves an odd length or loop start, which comes back
    // moved, as kst2mod says. Nothing else the module holds may be lost.
    bool odd = false;
    for (int i = 0; i < rep.count; ++i) {
        const kst::loss_at& l = rep.warnings[static_cast<std::size_t>(i)];
        if (s->kind == kst::layout::st15 &&
            (l.what == kst::loss::odd_length || l.what == kst::loss::odd_loop)) {
            odd = true;
            continue;
        }
        kst::message t;
        kst::describe(l, m, t);
        finding("kst2mod lost what the module held: " + std::string(t.view()));
    }
    if (odd) return 0;

    std::vector<std::uint8_t> again;
    auto s2 = std::make_unique<kst::song>();
    if (!module_of(out.data, again, *s2))
        finding("kst2mod's MOD is refused: " + testing_support::message(s2->rep.refusal, *s2));
    if (again != module) {
        std::size_t i = 0;
        while (i < again.size() && i < module.size() && again[i] == module[i]) ++i;
        finding("the module comes back otherwise: " + std::to_string(again.size()) +
                " bytes against " + std::to_string(module.size()) + ", first apart at " +
                std::to_string(i));
    }
    return 0;
}
