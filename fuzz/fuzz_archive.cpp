// Arbitrary bytes through the archive reader into kstconv's step, with the
// program's own limits: every member read whole is no larger than the
// largest MOD, every input not read whole says why, no output name leaves
// the output folder (no separator, no "." or ".."), and what the step
// makes of a member is a whole module or a refusal.
#include "program.h"
#include "stepio.h"
#include "unpack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char* why) {
    std::fprintf(stderr, "fuzz_archive: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const drv::program& p = drv::this_program;
    host::archive_walk w(p, "fuzz.zip", "", false);
    w.open_memory(plat::cbytes(data, size));
    host::input in;
    while (w.next(in)) {
        if (in.bytes.size() > p.whole->largest) fail("a member past the largest MOD was kept");
        if (!in.whole) {
            if (in.refused.empty() && in.note.empty()) fail("an input not read says nothing");
            continue;
        }
        if (in.named.find_first_of("/\\") != std::string::npos || in.named.empty() ||
            in.named == "." || in.named == "..")
            if (in.member) fail("a member's output name leaves the output folder");
        if (!p.whole->takes(in.bytes.data(), in.bytes.size(), in.bytes.size()))
            fail("a member not of the program's kind was taken");
        testing_support::step_log log;
        testing_support::mem_output out(log);
        testing_support::mem_voice v(log);
        host::memory_source src(in.bytes);
        const plat::outcome o = p.step(src, out, v, 0);
        if (o.how == plat::ended::done && testing_support::where(log, "commit") == log.size())
            fail("a module was done and never committed");
    }
    return 0;
}
