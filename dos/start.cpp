// What DOS leaves undone before main: segment registers and a 32-bit stack
// pointer, an empty .bss, the static constructors, the command line as argc
// and argv, a trap for instructions the processor lacks, Ctrl-Break kept
// from ending the program mid-write, and the exit with the status as the
// errorlevel.
#include "dos.h"

#include <array>
#include <cstdint>

extern "C" {
// From the linker script.
extern char __bss_start[], __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
// Set by the stub before .bss is cleared, so it lives in .data.
[[gnu::used]] std::uint16_t kst_psp = 1;
// The invalid-opcode vector as it was, restored on every way out.
[[gnu::used]] std::uint16_t kst_old_int6[2] = {1, 1};
volatile std::uint8_t kst_break = 0;
[[noreturn]] void kst_start();
void kst_trap6();
void kst_int23();
void kst_int24();
}

int dos_main(int argc, char** argv);

// The first instructions are 8086 ones: on an older processor the program
// must say what it needs instead of running 32-bit code. Then SS = DS = ES =
// CS (DOS points DS and ES at the PSP) and ESP set whole, since DOS sets
// only SP and real mode leaves the upper half as it was.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    pushf
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f                       # 8086 or 186: bits 12-15 stay set
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    pushw %cx
    popf
    testw $0x7000, %ax
    jnz 2f                      # 286 real mode: bits 12-14 stay clear
1:  movw %cs, %ax
    movw %ax, %ds
    movw $kst_need386, %dx
    movw $kst_need386_len, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4C03, %ax
    int $0x21
2:  movw %es, %ax
    movw %cs, %bx
    movw %bx, %ds
    movw %bx, %es
    cli
    movw %bx, %ss
    movl $__stack_top, %esp
    sti
    movw %ax, kst_psp
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll kst_start

    .section .rodata.start,"a",@progbits
kst_need386:
    .ascii "this program needs a 386 or later\r\n"
    .set kst_need386_len, . - kst_need386

    .text
    .globl kst_trap6
kst_trap6:
    movw %cs, %ax
    movw %ax, %ds
    movw $kst_trap_msg, %dx
    movw $kst_trap_len, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    ldsw kst_old_int6, %dx
    movw $0x2506, %ax
    int $0x21
    movw $0x4C03, %ax
    int $0x21

    # A disk that is not ready or write-protected fails the call, to be
    # reported like any other failure, in place of the "Abort, Retry,
    # Fail?" prompt whose Abort would leave the temporary file behind.
    .globl kst_int24
kst_int24:
    movb $3, %al
    iret

    # Ctrl-Break or Ctrl-C: DOS would end the program where it stands,
    # with the temporary file left and perhaps the older file under its
    # backup name. The flag fails the next read or write instead, so that
    # the conversion ends as a failed write does; DOS goes on with the
    # call it was in.
    .globl kst_int23
kst_int23:
    movb $1, %cs:kst_break
    iret

    .section .rodata.start,"a",@progbits
kst_trap_msg:
    .ascii "invalid instruction: this program needs a 386 or later\r\n"
    .set kst_trap_len, . - kst_trap_msg
    .text
)");

namespace {

constexpr std::size_t max_args = 32;
std::array<char, 130> tail;
std::array<char*, max_args + 2> args;

// Copies the command tail out of the PSP, which lies outside our segment.
void read_tail() {
    std::uint16_t src = 0x80, dst = dos::off(tail.data()), n = 128;
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "rep movsb\n\t"
                 "popw %%ds"
                 : "+S"(src), "+D"(dst), "+c"(n)
                 : "r"(kst_psp)
                 : "memory");
}

// Splits the tail at blanks; DOS has no quoting and expands no wildcards.
int split_tail() {
    const std::size_t len = static_cast<unsigned char>(tail[0]) < 127 ? tail[0] : 126;
    char* p = tail.data() + 1;
    p[len] = 0;
    int argc = 0;
    static char progname[] = "";
    args[argc++] = progname;
    for (std::size_t i = 0; i < len;) {
        while (i < len && (p[i] == ' ' || p[i] == '\t')) p[i++] = 0;
        if (i >= len) break;
        if (argc <= static_cast<int>(max_args)) args[argc++] = p + i;
        while (i < len && p[i] != ' ' && p[i] != '\t' && p[i] != '\r') ++i;
        if (i < len) p[i++] = 0;
    }
    args[argc] = nullptr;
    return argc;
}

void install_handlers() {
    dos::get_vector(0x06, kst_old_int6);
    const std::uint16_t seg = dos::cs();
    dos::set_vector(0x06, dos::off(reinterpret_cast<const void*>(&kst_trap6)), seg);
    // DOS restores these two itself from the PSP at the exit.
    dos::set_vector(0x24, dos::off(reinterpret_cast<const void*>(&kst_int24)), seg);
    dos::set_vector(0x23, dos::off(reinterpret_cast<const void*>(&kst_int23)), seg);
}

} // namespace

[[noreturn]] void dos::exit(int status) {
    asm volatile("pushw %%ds\n\t"
                 "ldsw kst_old_int6, %%dx\n\t"
                 "movw $0x2506, %%ax\n\t"
                 "int $0x21\n\t"
                 "popw %%ds" ::
                     : "ax", "dx", "memory");
    regs r;
    r.ax = static_cast<u16>(0x4C00 | (status & 0xFF));
    int21(r);
    __builtin_unreachable();
}

extern "C" [[noreturn]] void kst_start() {
    for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
    install_handlers();
    read_tail();
    const int argc = split_tail();
    dos::exit(dos_main(argc, args.data()));
}
