// FAT disk images for the DOSBox tests, made with dosfstools and read and
// written with mtools: DOS programs meet attributes, a full disk and a full
// root folder there, which a host folder mounted as a drive never shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dostest {

class fat_image {
  public:
    enum kind {
        floppy,   // 1.44 MB, FAT12, a root of 224 entries
        hard_disk // 16 MB, one FAT16 partition behind a partition table
    };

    // Why images cannot be made here (for GTEST_SKIP), or empty.
    static std::string unavailable();

    fat_image(std::filesystem::path file, kind k);

    // A file in the root, or in a folder of it ("OUT/A.KST").
    void put(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void folder(const std::string& name);
    void read_only(const std::string& name);
    bool is_read_only(const std::string& name) const;
    // Sets DOS's marks of a file as mattrib takes them ("+h +s"), and the
    // letters of those it has ("AHS").
    void mark(const std::string& name, const std::string& flags);
    std::string marks(const std::string& name) const;
    std::uint64_t free_bytes() const;

    // Every file in the root or in folder, by name, with its bytes.
    std::map<std::string, std::vector<std::uint8_t>> files(const std::string& folder = "") const;

    // The DOSBox line that mounts it as drive.
    std::string mount(char drive) const;

  private:
    std::string image() const; // the image as mtools names it
    std::filesystem::path file_;
    kind kind_;
};

} // namespace dostest
