// What the compiler calls on its own in freestanding code: the memory
// functions (struct copies, zeroing) and the C++ ABI's few hooks.
#include <cstddef>

extern "C" {

void* memcpy(void* d, const void* s, std::size_t n) {
    auto* dp = static_cast<unsigned char*>(d);
    auto* sp = static_cast<const unsigned char*>(s);
    while (n--) *dp++ = *sp++;
    return d;
}

void* memmove(void* d, const void* s, std::size_t n) {
    auto* dp = static_cast<unsigned char*>(d);
    auto* sp = static_cast<const unsigned char*>(s);
    if (dp < sp)
        while (n--) *dp++ = *sp++;
    else
        while (n--) dp[n] = sp[n];
    return d;
}

void* memset(void* d, int c, std::size_t n) {
    auto* dp = static_cast<unsigned char*>(d);
    while (n--) *dp++ = static_cast<unsigned char>(c);
    return d;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    auto* ap = static_cast<const unsigned char*>(a);
    auto* bp = static_cast<const unsigned char*>(b);
    for (; n; --n, ++ap, ++bp)
        if (*ap != *bp) return *ap < *bp ? -1 : 1;
    return 0;
}

void* memchr(const void* s, int c, std::size_t n) {
    auto* p = static_cast<const unsigned char*>(s);
    for (; n; --n, ++p)
        if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
    return nullptr;
}

std::size_t strlen(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// A pure virtual call is a bug; there is nothing better to do than stop.
void __cxa_pure_virtual() {
    __builtin_trap();
}

// Destructors of static objects never run: the program ends through DOS,
// which closes every handle.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}
}

// Library checks that would throw (string_view::substr past the end) are
// bugs here too: stop at once, through the invalid-instruction trap.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
    __builtin_trap();
}
} // namespace std
