// Arbitrary file names through the output-name rule (platform/outname.h,
// host/names.h): the input is a path, then the names a folder already holds,
// each ended by a NUL. The output name is at most 8 characters and its
// extension, built from the file-name part alone, and the same on the
// host's rule as on the DOS program's wherever the name is ASCII; each try
// of a unique name is an 8.3 name, no device's, and the first free one is
// free in upper case and follows only taken or device tries. Every buffer
// is exactly as large as the rule says, so a byte past it is found.
#include "names.h"
#include "outname.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_names: %s\n", what.c_str());
    std::abort();
}

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0 && c < 0x7F; });
}

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// DOS's devices, whatever the case and the extension.
bool device(std::string_view base) {
    const std::string b = upper(base);
    for (const char* d : {"CON", "AUX", "NUL", "PRN", "CLOCK$"})
        if (b == d) return true;
    return b.size() == 4 && (b.starts_with("COM") || b.starts_with("LPT")) && b[3] >= '1' &&
           b[3] <= '9';
}

// Try n of base, as the rule words it: the base itself, or as much of it as
// leaves room for '~' and n within 8.
std::string try_of(std::string_view base, unsigned n) {
    if (n == 0) return std::string(base.substr(0, 8));
    const std::string num = "~" + std::to_string(n);
    return std::string(base.substr(0, num.size() < 8 ? 8 - num.size() : 0)) + num;
}

void check_tries(std::string_view base, std::string_view ext, const std::set<std::string>& taken,
                 unsigned tries) {
    for (unsigned n : {0u, 1u, 9u, 10u, 99u, 100u, 999999u, 9999999u, tries}) {
        // Exactly 8 bytes, on the heap, so that a ninth is out of bounds.
        const auto out = std::make_unique<char[]>(8);
        const std::size_t len = plat::tilde_name(base, n, std::span<char, 8>(out.get(), 8));
        const std::string got(out.get(), std::min<std::size_t>(len, 8));
        if (len > 8) finding("try " + std::to_string(n) + " of " + std::to_string(len));
        if (got != try_of(base, n))
            finding("try " + std::to_string(n) + " of \"" + std::string(base) + "\" is \"" + got +
                    "\", not \"" + try_of(base, n) + "\"");
    }
    const auto out = std::make_unique<char[]>(13);
    std::vector<std::string> asked;
    const std::size_t len = plat::first_free(base, ext, tries, std::span<char, 13>(out.get(), 13),
                                             [&](std::string_view name) {
                                                 asked.emplace_back(name);
                                                 return !taken.contains(upper(name));
                                             });
    if (ext.size() > 4) {
        if (len != 0) finding("a unique name with an extension of " + std::to_string(ext.size()));
        return;
    }
    // Each try asked for in turn, devices left out, up to the first free.
    std::size_t k = 0;
    for (unsigned n = 0; n < tries; ++n) {
        const std::string t = try_of(base, n);
        if (device(t)) continue;
        if (k >= asked.size()) break;
        if (asked[k] != t + std::string(ext))
            finding("asked for \"" + asked[k] + "\", not \"" + t + std::string(ext) + "\"");
        const bool free = !taken.contains(upper(asked[k]));
        ++k;
        if (free) break;
    }
    if (k != asked.size()) finding("asked for a try after a free one");
    if (len == 0) {
        if (!asked.empty() && !taken.contains(upper(asked.back())))
            finding("no name, yet a free one was asked for");
        return;
    }
    const std::string name(out.get(), len);
    if (out[len] != 0) finding("a unique name without its NUL");
    if (asked.empty() || name != asked.back()) finding("the name is not the try found free");
    if (taken.contains(upper(name))) finding("\"" + name + "\" is taken in upper case");
    // One name to FAT, as the DOS program compares its own tries.
    for (const std::string& a : asked)
        if (plat::same_fat_name(a, name) != (upper(a) == upper(name)))
            finding("\"" + a + "\" and \"" + name + "\" told apart otherwise than in upper case");
    if (name.size() - ext.size() > 8) finding("\"" + name + "\" is no 8.3 name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned tries = 1 + data[0] % 32;
    const bool kst = data[1] & 1;
    const std::string_view ext = (data[1] & 2) ? ".TOOLONG" : kst ? ".KST" : ".GUS";
    std::vector<std::string> parts{""};
    for (std::size_t i = 2; i < size; ++i)
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    const std::string& arg = parts[0];
    std::set<std::string> taken;
    for (std::size_t i = 1; i < parts.size(); ++i) taken.insert(upper(parts[i]));

    // The DOS program's name, into a buffer of the exact length it needs,
    // and one byte less.
    const std::size_t cut = plat::dos_name_start(arg);
    const std::string_view file = std::string_view(arg).substr(cut);
    const std::string_view base = plat::output_base<plat::name_count::bytes>(file);
    for (std::size_t room : {cut + base.size() + ext.size() + 1, cut + base.size() + ext.size()}) {
        std::vector<char> out(room);
        const std::size_t len = plat::dos_output_name(arg, ext, out);
        if (base.empty() || room < cut + base.size() + ext.size() + 1) {
            if (len != 0) finding("a DOS name without a base or its room");
            continue;
        }
        const std::string name(out.data(), len);
        if (name != arg.substr(0, cut) + std::string(base) + std::string(ext) || out[len] != 0)
            finding("the DOS name \"" + name + "\"");
    }
    if (base.size() > 8) finding("a DOS base of " + std::to_string(base.size()));
    // The host's, on the DOS rule: the same wherever the name is ASCII.
    const auto host = host::output_name(arg, ext, {}, plat::name_rules::dos);
    if (ascii(arg) &&
        (host ? *host : std::string()) !=
            (base.empty() ? std::string()
                          : arg.substr(0, cut) + std::string(base) + std::string(ext)))
        finding("the host's name \"" + host.value_or("") + "\" against the DOS program's");

    // A unique name: on the host from its base of DOS's characters, on DOS
    // from its bytes; one answer for a name DOS holds as it stands.
    const std::string ubase = host::unique_base(file, kst);
    if (!std::all_of(ubase.begin(), ubase.end(), plat::dos_holds))
        finding("a unique base \"" + ubase + "\" DOS cannot hold");
    if (ubase.size() > 8) finding("a unique base of " + std::to_string(ubase.size()));
    if (ascii(file) && std::all_of(base.begin(), base.end(), plat::dos_holds) && !kst &&
        ubase != base)
        finding("the unique base \"" + ubase + "\" against the DOS program's \"" +
                std::string(base) + "\"");
    check_tries(ubase, ext, taken, tries);
    check_tries(base, ext, taken, tries);
    return 0;
}
