// The DOS calls the DOS programs make, through int 21h. Real mode, small
// model: every data pointer is an offset in the data segment that DS, ES
// and SS hold, so a pointer goes to DOS as its low 16 bits. Freestanding.
#pragma once

#include "doserror.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

using u16 = std::uint16_t;
using u32 = std::uint32_t;

struct regs {
    u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// Returns true when DOS sets the carry flag (then ax holds the error code).
inline bool int21(regs& r) {
    bool cf;
    asm volatile("int $0x21"
                 : "=@ccc"(cf), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                   "+D"(r.di)
                 :
                 : "memory");
    return cf;
}

inline u16 off(const void* p) {
    return static_cast<u16>(reinterpret_cast<std::uintptr_t>(p));
}

// A handle, or the error code when the call failed.
struct handle_or_error {
    u16 handle;
    u16 err;
};

// A call that hands back a handle in AX, or an error code there with CF set.
inline handle_or_error handle_from(const regs& r, bool cf) {
    return {cf ? u16(0xFFFF) : r.ax, cf ? r.ax : u16(0)};
}

// A call on a name that hands back a handle; cx, the attributes of a file
// made, stays 0: a normal file.
inline handle_or_error name_call(u16 ax, const char* name) {
    regs r;
    r.ax = ax;
    r.dx = off(name);
    const bool cf = int21(r);
    return handle_from(r, cf);
}

inline handle_or_error open_read(const char* name) {
    return name_call(0x3D00, name); // read only, compatibility sharing
}

// Creates a new file, failing with file_exists when one of that name exists.
inline handle_or_error create_new(const char* name) {
    return name_call(0x5B00, name);
}

// Creates or truncates.
inline handle_or_error create(const char* name) {
    return name_call(0x3C00, name);
}

inline u16 close(u16 h) {
    regs r;
    r.ax = 0x3E00;
    r.bx = h;
    return int21(r) ? r.ax : 0;
}

// Bytes moved, and the error code (0 for none). n at most 0xFFFE.
struct count {
    u16 n;
    u16 err;
};

// Reads (3Fh) or writes (40h) n bytes at buf.
inline count transfer(u16 ax, u16 h, const void* buf, u16 n) {
    regs r;
    r.ax = ax;
    r.bx = h;
    r.cx = n;
    r.dx = off(buf);
    bool cf = int21(r);
    return {cf ? u16(0) : r.ax, cf ? r.ax : u16(0)};
}

inline count read(u16 h, void* buf, u16 n) {
    return transfer(0x3F00, h, buf, n);
}

inline count write(u16 h, const void* buf, u16 n) {
    return transfer(0x4000, h, buf, n);
}

struct position {
    u32 pos;
    u16 err;
};

// whence: 0 from the start, 2 from the end. The offset goes in CX:DX, so
// files beyond 64 KiB are reached.
inline position seek(u16 h, u32 pos, std::uint8_t whence = 0) {
    regs r;
    r.ax = static_cast<u16>(0x4200 | whence);
    r.bx = h;
    r.cx = static_cast<u16>(pos >> 16);
    r.dx = static_cast<u16>(pos);
    bool cf = int21(r);
    return {cf ? 0 : (u32(r.dx) << 16 | r.ax), cf ? r.ax : u16(0)};
}

// The attribute bits of a file or folder.
namespace attrib {
constexpr u16 read_only = 0x01;
constexpr u16 hidden = 0x02;
constexpr u16 system = 0x04;
constexpr u16 folder = 0x10;
constexpr u16 archive = 0x20; // changed since the last backup
} // namespace attrib

// The attributes of an existing file or folder.
struct attributes {
    u16 attr;
    u16 err;
};

inline attributes get_attributes(const char* name) {
    regs r;
    r.ax = 0x4300;
    r.dx = off(name);
    bool cf = int21(r);
    return {cf ? u16(0) : r.cx, cf ? r.ax : u16(0)};
}

// A call on a name that hands back its error code alone (0 for none).
inline u16 name_op(u16 ax, const char* name, u16 cx = 0) {
    regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = off(name);
    return int21(r) ? r.ax : 0;
}

inline u16 set_attributes(const char* name, u16 attr) {
    return name_op(0x4301, name, attr);
}

inline u16 remove(const char* name) {
    return name_op(0x4100, name);
}

inline u16 rename(const char* from, const char* to) {
    regs r;
    r.ax = 0x5600;
    r.dx = off(from);
    r.di = off(to); // ES:DI, and ES is DS
    return int21(r) ? r.ax : 0;
}

// The name DOS itself uses for a file (drive, full path, upper case),
// into out (128 bytes).
inline u16 truename(const char* name, char* out) {
    regs r;
    r.ax = 0x6000;
    r.si = off(name);
    r.di = off(out);
    return int21(r) ? r.ax : 0;
}

// The extended error code of the last failed call: what a failure that the
// critical-error handler turned into failed_on_int24 really was. The call
// changes DS, ES and BP, which the small model needs back.
inline u16 extended_error() {
    u16 ax = 0x5900;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "int $0x21\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "memory");
    return ax;
}

// The current drive, 0 for A:.
inline std::uint8_t current_drive() {
    regs r;
    r.ax = 0x1900;
    int21(r);
    return static_cast<std::uint8_t>(r.ax);
}

// The bytes free on drive (0 for A:), or 0xFFFFFFFF when it does not say.
inline u32 free_bytes(std::uint8_t drive) {
    regs r;
    r.ax = 0x3600;
    r.dx = static_cast<u16>(drive + 1);
    int21(r);
    if (r.ax == 0xFFFF) return 0xFFFFFFFF;
    return u32(r.bx) * r.ax * r.cx;
}

// True when drive (0 for A:) is a CD-ROM, as the CD extensions tell.
inline bool is_cdrom(std::uint8_t drive) {
    u16 ax = 0x150B, bx = 0, cx = drive;
    asm volatile("int $0x2F" : "+a"(ax), "+b"(bx), "+c"(cx) : : "dx", "memory");
    return bx == 0xADAD && ax != 0;
}

// Find-first and find-next fill this record (the disk transfer area).
struct found {
    std::uint8_t reserved[21];
    std::uint8_t attr;
    std::uint8_t time[2], date[2], size[4];
    char name[13]; // 8.3, NUL-terminated
};
static_assert(sizeof(found) == 43);

inline void set_dta(found& f) {
    regs r;
    r.ax = 0x1A00;
    r.dx = off(&f);
    int21(r);
}

// The first file that pattern (wildcards in its last part only) matches,
// of the kinds attr allows beyond plain files (0: plain and read-only
// files only); no_more_files or path_not_found when none.
inline u16 find_first(const char* pattern, u16 attr) {
    return name_op(0x4E00, pattern, attr);
}

inline u16 find_next() {
    regs r;
    r.ax = 0x4F00;
    return int21(r) ? r.ax : 0;
}

// The code segment, which the handlers' vectors name.
inline u16 cs() {
    u16 v;
    asm("movw %%cs, %0" : "=r"(v));
    return v;
}

// The data segment (DS = ES = SS), which far pointers to data name.
inline u16 ds() {
    u16 v;
    asm("movw %%ds, %0" : "=r"(v));
    return v;
}

// The vector of interrupt n, as offset and segment.
inline void get_vector(std::uint8_t n, u16 v[2]) {
    u16 ofs, seg;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%cx\n\t"
                 "popw %%es"
                 : "=b"(ofs), "=c"(seg)
                 : "a"(u16(0x3500 | n))
                 : "memory");
    v[0] = ofs;
    v[1] = seg;
}

// Points interrupt n at ofs in segment seg.
inline void set_vector(std::uint8_t n, u16 ofs, u16 seg) {
    asm volatile("pushw %%ds\n\t"
                 "movw %w2, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(u16(0x2500 | n)), "d"(ofs), "r"(seg)
                 : "memory");
}

// Set by the Ctrl-Break handler (dos/start.cpp): the run is to end as a
// failed write ends.
extern "C" volatile std::uint8_t kst_break;
inline bool break_pressed() {
    return kst_break != 0;
}

// Hundredths and seconds of the clock, for names that differ from run to run.
inline u16 clock_ticks() {
    regs r;
    r.ax = 0x2C00;
    int21(r);
    return static_cast<u16>(r.dx ^ (r.cx << 5));
}

constexpr u16 stdout_handle = 1;
constexpr u16 stderr_handle = 2;

// s by reference: a view passed whole costs each call two words more.
[[gnu::noinline]] inline void put(u16 h, const std::string_view& s) {
    std::string_view rest = s;
    while (!rest.empty()) {
        u16 n = rest.size() > 0x4000 ? u16(0x4000) : static_cast<u16>(rest.size());
        count c = write(h, rest.data(), n);
        if (c.err || c.n == 0) return; // nowhere to say it
        rest.remove_prefix(c.n);
    }
}

inline void out(const std::string_view& s) {
    put(stdout_handle, s);
}
inline void err(const std::string_view& s) {
    put(stderr_handle, s);
}

// Ends the program with the status as its errorlevel (dos/start.cpp).
[[noreturn]] void exit(int status);

} // namespace dos
