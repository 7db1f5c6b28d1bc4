// The converter's messages, one table for every build: each refusal and
// warning code with its numbers becomes the line the user reads. Built
// into a fixed line, without the hosted library, so the DOS program prints
// exactly what the others do.
#pragma once

#include "fixedtext.h"
#include "song.h"

#include <cstddef>

namespace kst {

using line = plat::fixed_text<600>;

inline constexpr char kstconv_banner[] =
    "kstconv " KST_VERSION " - converts a 4-channel MOD into a Kestro module (V001)\n";

// What a line takes besides texts and numbers.
struct with_sign { // "+2" or "-1"
    int v;
};
struct tag_text { // a format tag, its unprintable bytes as \xNN
    const std::array<u8, 4>& tag;
};
line& operator<<(line& out, with_sign n);
line& operator<<(line& out, tag_text t);

// The message for p, which s reported; names and lengths come from s.
void describe(const problem& p, const song& s, line& out);

} // namespace kst
