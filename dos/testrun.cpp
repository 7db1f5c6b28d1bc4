// TESTRUN STEM PROGRAM [ARGS...]: runs PROGRAM with stdout in STEM.OUT and
// stderr in STEM.ERR, and writes its errorlevel to STEM.ST. DOS's shells
// redirect stdout alone, and only an IF ERRORLEVEL chain would tell the
// status; the DOSBox tests need all three of every run.
#include "dos.h"
#include "fixedtext.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" {
[[gnu::used]] char kst_exec_name[128];
[[gnu::used]] std::uint16_t kst_exec_block[7];
[[gnu::used]] std::uint16_t kst_saved_ss;
[[gnu::used]] std::uint32_t kst_saved_esp;
[[gnu::used]] std::uint16_t kst_exec_error;
void kst_exec();
}

// DOS 2 returned from EXEC with every register but CS:IP lost; later ones
// keep SS:SP but not ESP's upper half. Everything is put back from CS.
asm(R"(
    .text
    .globl kst_exec
kst_exec:
    pushal
    pushw %ds
    pushw %es
    movw %ss, kst_saved_ss
    movl %esp, kst_saved_esp
    movw $kst_exec_name, %dx
    movw $kst_exec_block, %bx
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:kst_saved_ss, %ss
    movl %cs:kst_saved_esp, %esp
    sti
    popw %es
    popw %ds
    jc 1f
    xorw %ax, %ax
1:  movw %ax, kst_exec_error
    popal
    retl
)");

namespace {

std::array<char, 130> tail;
std::array<std::uint8_t, 16> fcb;

std::uint16_t cs() {
    std::uint16_t v;
    asm("movw %%cs, %0" : "=r"(v));
    return v;
}

// Points handle to at a new file name.
bool redirect(std::uint16_t to, std::string_view stem, const char* ext) {
    char name[128];
    if (stem.size() + 5 > sizeof name) return false;
    std::memcpy(name, stem.data(), stem.size());
    std::memcpy(name + stem.size(), ext, 5);
    dos::handle_or_error h = dos::create(name);
    if (h.err) return false;
    dos::regs r;
    r.ax = 0x4600;
    r.bx = h.handle;
    r.cx = to;
    bool bad = dos::int21(r);
    dos::close(h.handle);
    return !bad;
}

} // namespace

int dos_main(int argc, char** argv) {
    if (argc < 3) {
        dos::err("TESTRUN STEM PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string_view stem = argv[1];
    const std::string_view prog = argv[2];
    if (prog.size() + 1 > sizeof kst_exec_name) return 2;
    std::memcpy(kst_exec_name, prog.data(), prog.size());
    kst_exec_name[prog.size()] = 0;

    std::size_t n = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (n + a.size() + 2 > 127) return 2;
        tail[1 + n++] = ' ';
        std::memcpy(tail.data() + 1 + n, a.data(), a.size());
        n += a.size();
    }
    tail[0] = static_cast<char>(n);
    tail[1 + n] = '\r';

    const std::uint16_t seg = cs();
    kst_exec_block[0] = 0; // a copy of our environment
    kst_exec_block[1] = dos::off(tail.data());
    kst_exec_block[2] = seg;
    kst_exec_block[3] = dos::off(fcb.data());
    kst_exec_block[4] = seg;
    kst_exec_block[5] = dos::off(fcb.data());
    kst_exec_block[6] = seg;

    if (!redirect(dos::stdout_handle, stem, ".OUT") || !redirect(dos::stderr_handle, stem, ".ERR"))
        return 3;
    kst_exec();
    plat::fixed_text<40> status;
    if (kst_exec_error) {
        status << "exec failed " << std::uint32_t(kst_exec_error) << "\n";
    } else {
        dos::regs r;
        r.ax = 0x4D00;
        dos::int21(r);
        status << std::uint32_t(r.ax & 0xFF) << "\n";
    }
    char name[128];
    if (stem.size() + 4 > sizeof name) return 3;
    std::memcpy(name, stem.data(), stem.size());
    std::memcpy(name + stem.size(), ".ST", 4);
    dos::handle_or_error h = dos::create(name);
    if (h.err) return 3;
    dos::write(h.handle, status.view().data(), static_cast<std::uint16_t>(status.view().size()));
    dos::close(h.handle);
    return 0;
}
