// What the corpus tests share: the programs, the fetched files and the
// list of disagreements one song reports.
#pragma once

#include "run.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace corpus {

using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline const std::string kstconv = testing_support::program("KST_KSTCONV", KSTCONV_PATH);
inline const std::string pcmprep = testing_support::program("KST_PCMPREP", PCMPREP_PATH);

inline fs::path corpus_dir() {
    return testing_support::program("KST_CORPUS", CORPUS_DIR);
}

inline std::vector<std::string> corpus_files(const std::string& want = ".mod") {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus_dir(), ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (e.is_regular_file() && ext == want) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Disagreements are collected, so that one bad song reports a few cells
// and a count instead of thousands of lines.
struct findings {
    std::vector<std::string> lines;
    std::size_t count = 0;
    void add(const std::string& s) {
        if (++count <= 12) lines.push_back(s);
    }
    std::string text() const {
        std::string t = std::to_string(count) + " disagreement(s):\n";
        for (const auto& l : lines) t += "  " + l + "\n";
        return t;
    }
};

} // namespace corpus
