// Each tool's banner, as both systems print it first.
#pragma once

#include <string>

namespace testing_support {

// Each within 79 columns: the DOS screen is 80 wide.
inline const std::string kstconv_banner =
    "kstconv " KST_VERSION " - converts a 4-channel MOD into a Kestro module (V001)\n";
inline const std::string pcmprep_banner =
    "PCMPREP " KST_VERSION " - converts a WAVE file into a headerless .GUS sample\n";
inline const std::string kst2mod_banner =
    "kst2mod " KST_VERSION " - turns a Kestro module (V001) back into a 4-channel MOD\n";
inline const std::string kstdump_banner =
    "kstdump " KST_VERSION " - shows Kestro modules (V001) and checks each is well formed\n";

} // namespace testing_support
