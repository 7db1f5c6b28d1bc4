// What DOS leaves undone before main: segment registers and a 32-bit stack
// pointer, an empty .bss, a painted stack, the static constructors, the
// command line as argc and argv, a trap for instructions the processor
// lacks, Ctrl-Break kept from ending the program mid-write, and the exit
// with the status as the errorlevel.
#include "dos.h"

#include <array>
#include <cstdint>

extern "C" {
// From the linker script.
extern char __bss_start[], __bss_end[], __stack_top[];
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
// must say what it needs instead of running 32-bit code (the flags pushed
// as words, which g++'s .code16gcc would otherwise push as 32 bits). Then
// DS = ES = SS, the data segment DOS set SS to (it points DS and ES at the
// PSP), ESP set whole, since DOS sets only SP and real mode leaves the
// upper half as it was, and the stack painted, so that the exit can tell
// how deep it went.
asm(R"(
    .section .text.start,"ax",@progbits
    .globl _start
_start:
    pushfw
    popw %ax
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 1f                       # 8086 or 186: bits 12-15 stay set
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jnz 2f                      # 286 real mode: bits 12-14 stay clear
1:  movw %ss, %ax
    movw %ax, %ds
    movw $kst_need386, %dx
    movw $kst_need386_len, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    xorw %dx, %dx
    movw $0x4C03, %ax
    int $0x21
2:  movw %es, %ax
    movw %ss, %bx
    movw %bx, %ds
    movw %bx, %es
    movl $__stack_top, %esp
    movw %ax, kst_psp
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $__stack_top, %cx
    subw %di, %cx
    movb $0xA5, %al             # paint, below
    rep stosb
    calll kst_start

    .section .rodata.start,"a",@progbits
kst_need386:
    .ascii "this program needs a 386 or later\r\n"
    .set kst_need386_len, . - kst_need386

    # The handlers find the data segment from the code's: DS may be any
    # segment when they are called.
    .text
    .globl kst_trap6
kst_trap6:
    movw %cs, %ax
    addw $__data_para, %ax
    movw %ax, %ds
    movw $kst_trap_msg, %dx
    movw $kst_trap_len, %cx
    movw $2, %bx
    movb $0x40, %ah
    int $0x21
    ldsw kst_old_int6, %dx
    movw $0x2506, %ax
    int $0x21
    xorw %dx, %dx               # no stack figures (see dos::exit)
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
    pushw %ds
    pushw %ax
    movw %cs, %ax
    addw $__data_para, %ax
    movw %ax, %ds
    movb $1, kst_break
    popw %ax
    popw %ds
    iret

    .section .rodata.start,"a",@progbits
kst_trap_msg:
    .ascii "invalid instruction: this program needs a 386 or later\r\n"
    .set kst_trap_len, . - kst_trap_msg
    .text
)");

namespace {

// The byte _start paints the stack with.
constexpr char paint = static_cast<char>(0xA5);

// The bytes of the stack that were written, counted from its top down to
// the deepest byte that no longer holds the paint.
std::uint16_t stack_used() {
    const auto size = static_cast<std::uint16_t>(dos::off(__stack_top) - dos::off(__bss_end));
    std::uint16_t i = 0;
    while (i < size && __bss_end[i] == paint) ++i;
    return static_cast<std::uint16_t>(size - i);
}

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

// The tail's words, each NUL-terminated: a word may grow by its NUL and
// lose its quotes, so they stand apart from the tail.
std::array<char, 2 * 128> words;

// Splits the tail at blanks, as DOS commands read theirs: a switch ('/')
// begins a word of its own wherever it stands ("DIR /W/P", "COPY A B/V"),
// and quotes are taken off, the blanks between them kept. DOS expands no
// wildcards.
int split_tail() {
    const std::size_t len = static_cast<unsigned char>(tail[0]) < 127 ? tail[0] : 126;
    const char* p = tail.data() + 1;
    int argc = 0;
    static char progname[] = "";
    args[argc++] = progname;
    std::size_t w = 0;
    bool in_word = false, quoted = false;
    auto begin_word = [&] {
        if (in_word) return;
        in_word = true;
        if (argc <= static_cast<int>(max_args)) args[argc++] = words.data() + w;
    };
    auto end_word = [&] {
        if (in_word) words[w++] = 0;
        in_word = false;
    };
    for (std::size_t i = 0; i < len && p[i] != '\r'; ++i) {
        const char c = p[i];
        if (c == '"') {
            begin_word(); // "" is an empty word
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            end_word();
            continue;
        }
        if (!quoted && c == '/') end_word();
        begin_word();
        words[w++] = c;
    }
    end_word();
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
    // The stack's deepest use in CX and its size in DX (0 from the other
    // ways out), which DOS ignores, for the test runner, which looks at
    // this call.
    r.cx = stack_used();
    r.dx = static_cast<u16>(off(__stack_top) - off(__bss_end));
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
