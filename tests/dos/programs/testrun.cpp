// TESTRUN [/Bn] STEM PROGRAM [ARGS...]: runs PROGRAM with stdout in STEM.OUT
// and stderr in STEM.ERR, and writes its errorlevel to STEM.ST, with a line
// "stack USED SIZE" when the program's exit told its stack's deepest use.
// DOS's shells redirect stdout alone, and only an IF ERRORLEVEL chain would
// tell the status; the DOSBox tests need all three of every run.
// With /Bn, Ctrl-Break comes n timer ticks after PROGRAM has put in its own
// handler: DOSBox keeps BREAK ON but never checks for Ctrl-C in file calls,
// so the tick raises int 23h itself, as DOS does when it finds the key.
#include "dos.h"
#include "fixedtext.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" {
[[gnu::used]] char kst_exec_name[128];
[[gnu::used]] std::uint16_t kst_exec_block[7];
[[gnu::used]] std::uint32_t kst_saved_esp;
[[gnu::used]] std::uint16_t kst_exec_error;
// The break countdown and the vectors it compares and chains to.
[[gnu::used]] std::uint16_t kst_break_ticks;
[[gnu::used]] std::uint16_t kst_own23[2];
[[gnu::used]] std::uint16_t kst_old1c[2];
// The DOS vector the program's calls pass through, and the stack's deepest
// use and size it gave at its exit (dos/start.cpp); 0 for none.
[[gnu::used]] std::uint16_t kst_old21[2];
[[gnu::used]] std::uint16_t kst_stack_used;
[[gnu::used]] std::uint16_t kst_stack_size;
void kst_exec();
void kst_tick();
void kst_int21();
}

// DOS 2 returned from EXEC with every register but CS:IP lost; later ones
// keep SS:SP but not ESP's upper half. Everything is put back from CS and
// the data segment's place after the code. The handlers chain to the old
// vectors by a far return through two words pushed for it, since they must
// leave DS as it was and read no data through CS.
asm(R"(
    .text
    .globl kst_exec
kst_exec:
    pushal
    pushw %ds
    pushw %es
    movl %esp, kst_saved_esp
    movw $kst_exec_name, %dx
    movw $kst_exec_block, %bx
    movw $0x4B00, %ax
    int $0x21
    movw %cs, %bx
    addw $__data_para, %bx
    movw %bx, %ds
    cli
    movw %bx, %ss
    movl kst_saved_esp, %esp
    sti
    popw %es
    popw %ds
    jc 1f
    xorw %ax, %ax
1:  movw %ax, kst_exec_error
    popal
    retl

    # The timer tick: counts down once the program's int 23h handler has
    # replaced ours, then raises int 23h; always goes on to the old tick.
    .globl kst_tick
kst_tick:
    pushw %ax
    pushw %ax
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushw %ds
    pushw %es
    movw %cs, %ax
    addw $__data_para, %ax
    movw %ax, %ds
    movw kst_old1c, %ax
    movw %ax, 2(%bp)
    movw kst_old1c+2, %ax
    movw %ax, 4(%bp)
    cmpw $0, kst_break_ticks
    je 2f
    xorw %ax, %ax
    movw %ax, %es
    movw %es:0x8C, %ax
    cmpw kst_own23, %ax
    jne 1f
    movw %es:0x8E, %ax
    cmpw kst_own23+2, %ax
    je 2f
1:  decw kst_break_ticks
    jnz 2f
    int $0x23
2:  popw %es
    popw %ds
    popw %ax
    popw %bp
    lretw

    # Every DOS call of the program: at its exit (4Ch), the stack's use
    # it gives in CX and DX is kept; the 10 bytes this puts on its stack
    # are counted in it. The flags stay as the caller left them.
    .globl kst_int21
kst_int21:
    pushw %ax
    pushw %ax
    pushw %bp
    movw %sp, %bp
    pushfw
    pushw %ds
    pushw %ax
    movw %cs, %ax
    addw $__data_para, %ax
    movw %ax, %ds
    movw kst_old21, %ax
    movw %ax, 2(%bp)
    movw kst_old21+2, %ax
    movw %ax, 4(%bp)
    popw %ax
    cmpb $0x4C, %ah
    jne 1f
    movw %cx, kst_stack_used
    movw %dx, kst_stack_size
1:  popw %ds
    popfw
    popw %bp
    lretw
)");

namespace {

std::array<char, 130> tail;
std::array<std::uint8_t, 16> fcb;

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
    if (argc >= 2 && argv[1][0] == '/' && (argv[1][1] == 'B' || argv[1][1] == 'b')) {
        for (const char* c = argv[1] + 2; *c >= '0' && *c <= '9'; ++c)
            kst_break_ticks = static_cast<std::uint16_t>(kst_break_ticks * 10 + (*c - '0'));
        ++argv;
        --argc;
    }
    if (argc < 3) {
        dos::err("TESTRUN [/Bn] STEM PROGRAM [ARGS...]\n");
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

    const std::uint16_t seg = dos::ds();
    kst_exec_block[0] = 0; // a copy of our environment
    kst_exec_block[1] = dos::off(tail.data());
    kst_exec_block[2] = seg;
    kst_exec_block[3] = dos::off(fcb.data());
    kst_exec_block[4] = seg;
    kst_exec_block[5] = dos::off(fcb.data());
    kst_exec_block[6] = seg;

    if (!redirect(dos::stdout_handle, stem, ".OUT") || !redirect(dos::stderr_handle, stem, ".ERR"))
        return 3;
    if (kst_break_ticks) {
        dos::get_vector(0x23, kst_own23);
        dos::get_vector(0x1C, kst_old1c);
        dos::set_vector(0x1C, dos::off(reinterpret_cast<const void*>(&kst_tick)), dos::cs());
    }
    dos::get_vector(0x21, kst_old21);
    dos::set_vector(0x21, dos::off(reinterpret_cast<const void*>(&kst_int21)), dos::cs());
    kst_exec();
    dos::set_vector(0x21, kst_old21[0], kst_old21[1]);
    if (kst_old1c[1]) dos::set_vector(0x1C, kst_old1c[0], kst_old1c[1]);
    plat::fixed_text<40> status;
    if (kst_exec_error) {
        status << "exec failed " << std::uint32_t(kst_exec_error) << "\n";
    } else {
        dos::regs r;
        r.ax = 0x4D00;
        dos::int21(r);
        status << std::uint32_t(r.ax & 0xFF) << "\n";
        if (kst_stack_size)
            status << "stack " << std::uint32_t(kst_stack_used) << " "
                   << std::uint32_t(kst_stack_size) << "\n";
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
