/*
 * Makes FAT images and works on them by running mkfs.fat and the mtools commands through a shell.
 * The constructor formats a floppy directly, or writes a partition table first and formats the
 * partition behind it; from then on the methods that reach into the image name it through image(),
 * which adds the partition's offset for a hard disk. Every command goes through sh, which throws
 * on failure, so a method that returns has had its commands succeed. mount gives DOSBox the same
 * geometry the image was built with.
 */
#include "fatimage.h"

#include "run.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace dostest {

namespace fs = std::filesystem;

namespace {

// The hard disk: 32 cylinders of 16 heads of 63 sectors, the partition
// from sector 63 on, as DOS's FDISK lays it out.
constexpr std::uint32_t heads = 16, sectors = 63, cylinders = 32;
// 16 * 63 * 32 = 32256 sectors, or 16515072 bytes at 512 each.
constexpr std::uint32_t disk_sectors = heads * sectors * cylinders;
// One full track is skipped, so the partition starts at cylinder 0, head 1, sector 1.
constexpr std::uint32_t first_sector = 63;

// Keeps spaces and shell characters literal; s itself must hold no single quote.
std::string shq(const std::string& s) {
    return "'" + s + "'";
}

// Runs an mtools or dosfstools command; its output, or throws.
std::string sh(const std::string& cmd) {
    // Error output joins the normal output, so that the exception can quote what the tool
    // complained about.
    const std::string full = "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + cmd + " 2>&1";
    FILE* p = ::popen(full.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[4096];
    // Reads to the end before pclose, so the command is not cut off while still writing.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (::pclose(p) != 0) throw std::runtime_error(cmd + ": " + out);
    return out;
}

} // namespace

std::string fat_image::unavailable() {
    // The sbin folders are tried as well, since an ordinary user's PATH often lacks them.
    for (const char* tool : {"mkfs.fat", "mcopy", "mattrib", "mdir", "mmd"})
        if (!testing_support::on_path(tool) && !fs::exists(std::string("/usr/sbin/") + tool) &&
            !fs::exists(std::string("/sbin/") + tool))
            return std::string(tool) + " not installed (apt-get install dosfstools mtools)";
    return {};
}

fat_image::fat_image(fs::path file, kind k) : file_(std::move(file)), kind_(k) {
    const std::string mkfs = fs::exists("/usr/sbin/mkfs.fat") ? "/usr/sbin/mkfs.fat" : "mkfs.fat";
    if (kind_ == floppy) {
        // -C creates the file, and 1440 counts blocks of 1024 bytes.
        sh(mkfs + " -C -F 12 " + shq(file_.string()) + " 1440");
        return;
    }
    std::vector<std::uint8_t> mbr(512);
    // One primary FAT16 partition, active, from first_sector to the end.
    const std::uint32_t size = disk_sectors - first_sector;
    // The start and end are given as head, sector, cylinder, then the start and length again as
    // little-endian sector counts. The length is 32256 - 63 = 32193, stored as C1 7D 00 00.
    // Cylinder 31 fits its byte, so the sector byte carries no high cylinder bits.
    const std::uint8_t entry[16] = {0x80,
                                    1,
                                    1,
                                    0,
                                    0x06,
                                    heads - 1,
                                    sectors,
                                    cylinders - 1,
                                    first_sector & 0xFF,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(size),
                                    static_cast<std::uint8_t>(size >> 8),
                                    static_cast<std::uint8_t>(size >> 16),
                                    0};
    // The partition table starts at byte 446; its other three entries stay zero, which means
    // unused.
    std::copy(std::begin(entry), std::end(entry), mbr.begin() + 446);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    {
        // The block closes the stream, so the 512 bytes are written out before the file is
        // resized.
        std::ofstream f(file_, std::ios::binary);
        f.write(reinterpret_cast<const char*>(mbr.data()), 512);
    }
    fs::resize_file(file_, std::uint64_t(disk_sectors) * 512);
    // The offset is in sectors but the size in 1024-byte blocks: 32193 / 2 gives 16096, leaving
    // the odd last sector outside the file system.
    sh(mkfs + " -F 16 --offset=" + std::to_string(first_sector) + " " + shq(file_.string()) + " " +
       std::to_string(size / 2));
}

std::string fat_image::image() const {
    // mtools takes the partition's start in bytes after "@@", here 63 * 512 = 32256.
    return shq(file_.string() +
               (kind_ == hard_disk ? "@@" + std::to_string(first_sector * 512) : ""));
}

void fat_image::put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // mcopy copies from a host file, so the bytes pass through a temporary one beside the image.
    // -o replaces an existing file without asking.
    const fs::path tmp = file_.string() + ".put";
    testing_support::write_file(tmp, bytes);
    sh("mcopy -o -i " + image() + " " + shq(tmp.string()) + " " + shq("::" + name));
    fs::remove(tmp);
}

void fat_image::folder(const std::string& name) {
    sh("mmd -i " + image() + " " + shq("::" + name));
}

void fat_image::read_only(const std::string& name) {
    sh("mattrib -i " + image() + " +r " + shq("::" + name));
}

bool fat_image::is_read_only(const std::string& name) const {
    return marks(name).find('R') != std::string::npos;
}

void fat_image::mark(const std::string& name, const std::string& flags) {
    // flags stays unquoted so that "+h +s" reaches mattrib as two arguments.
    sh("mattrib -i " + image() + " " + flags + " " + shq("::" + name));
}

std::string fat_image::marks(const std::string& name) const {
    // "  A  S H R     ::/SONG.KST": the flags stand before the name.
    const std::string line = sh("mattrib -i " + image() + " " + shq("::" + name));
    // Dropping the blanks of the line above leaves "ASHR".
    std::string letters;
    for (char c : line.substr(0, line.find("::")))
        if (c != ' ') letters += c;
    return letters;
}

std::uint64_t fat_image::free_bytes() const {
    const std::string out = sh("mdir -i " + image() + " ::");
    const std::size_t at = out.rfind("bytes free");
    std::uint64_t n = 0;
    // mdir groups the digits, so everything else on that last line is skipped: "1 457 664 bytes
    // free" gives 1457664.
    for (std::size_t i = out.rfind('\n', at); i < at; ++i)
        if (out[i] >= '0' && out[i] <= '9') n = n * 10 + static_cast<std::uint64_t>(out[i] - '0');
    return n;
}

std::map<std::string, std::vector<std::uint8_t>> fat_image::files(const std::string& folder) const {
    std::map<std::string, std::vector<std::uint8_t>> m;
    // -b lists one full path per line, with a slash after a folder.
    const std::string list = sh("mdir -b -i " + image() + " " + shq("::" + folder));
    const fs::path tmp = file_.string() + ".get";
    std::size_t pos = 0;
    for (std::size_t end; (end = list.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string entry = list.substr(pos, end - pos);
        if (entry.empty() || entry.back() == '/') continue; // a folder
        // The key is the bare name, "A.KST" for "::/OUT/A.KST", while mcopy gets the whole path.
        const std::string name = entry.substr(entry.rfind('/') + 1);
        sh("mcopy -n -i " + image() + " " + shq(entry) + " " + shq(tmp.string()));
        m[name] = testing_support::read_file(tmp);
        fs::remove(tmp);
    }
    return m;
}

std::string fat_image::mount(char drive) const {
    // DOSBox starts in the session's root, so a relative image path would be looked up there.
    std::string line = std::string("IMGMOUNT ") + drive + " \"" + file_.string() + "\"";
    if (kind_ == floppy) return line + " -t floppy";
    // The order is bytes per sector, sectors, heads, cylinders: 512,63,16,32.
    return line + " -t hdd -size 512," + std::to_string(sectors) + "," + std::to_string(heads) +
           "," + std::to_string(cylinders);
}

} // namespace dostest
