// The output put in place whole, and what a name stands for: a folder, the
// same file as another, an output folder a file can be made in.
#include "dosfile.h"

#include "outname.h"

#include <cstring>
#include <string_view>

namespace dos {

namespace {

// "~KST" and four hex digits, with the extension: an 8.3 name of its own.
void tag_name(char* at, u16 n, const char* ext) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::memcpy(at, "~KST", 4);
    for (int i = 0; i < 4; ++i) at[4 + i] = hex[(n >> (12 - 4 * i)) & 15];
    std::memcpy(at + 8, ext, 5);
}

} // namespace

namespace {

// Whether a full name (DOS's own, "A:\\SONG.KST") stands in a root folder.
bool is_root(std::string_view truename) {
    return truename.size() > 3 && truename[1] == ':' && truename.find('\\', 3) == truename.npos;
}

// The drive a name is on, 0 for A:.
std::uint8_t drive_of(const char* name) {
    return name[0] && name[1] == ':' ? static_cast<std::uint8_t>((name[0] & ~0x20) - 'A')
                                     : current_drive();
}

// Why the temporary file could not be made, once its name is known to be
// free: DOS answers a full folder with access_denied (DOSBox with
// file_not_found) and a CD with access_denied, neither of which tells the
// user what to do.
u16 why_not_created(u16 err, const char* temp) {
    if (err == failed_on_int24) err = extended_error();
    const std::uint8_t drive = drive_of(temp);
    if (err == write_protected || is_cdrom(drive)) return read_only_disk;
    if (err != file_not_found && err != path_not_found && err != access_denied) return err;
    static char full[128];
    if (truename(temp, full)) return err;
    // A root folder has a fixed number of entries; any other grows while
    // the disk has room.
    if (is_root(full)) return folder_full;
    if (free_bytes(drive) == 0) return disk_full;
    return err;
}

// A new file of a name of its own in the folder of temp, whose file name
// from cut on it takes; the handle, or why it could not be made.
handle_or_error make_temp(path& temp, std::size_t cut) {
    u16 n = clock_ticks();
    for (int attempt = 0; attempt < 64; ++attempt, n = static_cast<u16>(n * 25173u + 13849u)) {
        tag_name(temp.data() + cut, n, ".TMP");
        const handle_or_error h = create_new(temp.data());
        if (!h.err) return h;
        // Some DOS versions answer access_denied for a name that exists.
        if (h.err == file_exists || (h.err == access_denied && !get_attributes(temp.data()).err))
            continue;
        return {0xFFFF, why_not_created(h.err, temp.data())};
    }
    return {0xFFFF, file_exists};
}

} // namespace

bool atomic_output::begin(const char* target, bool replace) {
    const std::string_view t(target);
    const std::size_t cut = plat::dos_name_start(t);
    err_ = 0;
    replace_ = replace;
    left_ = nullptr;
    in_place_ = false;
    replacing_ = false;
    if (!join(target_, t) || !join(temp_, t.substr(0, cut), "~KST0000.TMP") ||
        t.find_first_of("*?") != t.npos) {
        err_ = path_not_found;
        return false;
    }
    // An older file is replaced as COPY replaces one: never when it is
    // read-only.
    const attributes a = get_attributes(target_.data());
    if (!a.err && !(a.attr & attrib::folder) && !replace) {
        err_ = file_exists;
        return false;
    }
    if (!a.err && (a.attr & (attrib::read_only | attrib::folder)) == attrib::read_only) {
        err_ = read_only;
        return false;
    }
    replacing_ = !a.err && !(a.attr & attrib::folder);
    room_ = free_bytes(drive_of(temp_.data()));
    const handle_or_error h = make_temp(temp_, cut);
    if (h.err) {
        err_ = h.err;
        return false;
    }
    sink_.attach(h.handle);
    open_ = true;
    return true;
}

void atomic_output::abandon() {
    if (!open_) return;
    sink_.close();
    dos::remove(temp_.data());
    open_ = false;
}

bool atomic_output::complete() {
    // A file larger than the room its disk had cannot be there: DOSBox's
    // FAT driver counts writes on a full disk as made, and the file as of
    // their size.
    const bool whole = sink_.close() && !break_pressed() && sink_.end() <= room_;
    open_ = false;
    if (!whole) {
        err_ = break_pressed() ? u16(dos::interrupted)
               : sink_.error() ? sink_.error()
                               : u16(disk_full);
        drop();
    }
    return whole;
}

void atomic_output::drop() {
    dos::remove(temp_.data());
}

void atomic_output::retarget(const char* target) {
    join(target_, target);
    replacing_ = true;
}

bool atomic_output::place() {
    // A break while the file was compared with those there.
    if (break_pressed()) {
        err_ = dos::interrupted;
        drop();
        return false;
    }
    // DOS renames only onto a free name: the older file steps aside first
    // and comes back if the new one cannot take its place.
    bool moved = false;
    const attributes a = get_attributes(target_.data());
    if (!a.err && (a.attr & attrib::folder)) {
        err_ = is_directory;
        dos::remove(temp_.data());
        return false;
    }
    if (!a.err && !replace_) {
        err_ = file_exists;
        dos::remove(temp_.data());
        return false;
    }
    if (!a.err) {
        std::memcpy(backup_.data(), temp_.data(), path_max);
        const std::size_t len = std::string_view(backup_.data()).size();
        std::memcpy(backup_.data() + len - 4, ".OLD", 4);
        if (u16 e = rename(target_.data(), backup_.data())) {
            err_ = e;
            dos::remove(temp_.data());
            return false;
        }
        moved = true;
    }
    if (u16 e = rename(temp_.data(), target_.data())) {
        err_ = e;
        if (moved && rename(backup_.data(), target_.data())) left_ = backup_.data();
        dos::remove(temp_.data());
        return false;
    }
    in_place_ = true;
    // Marks a user gave the older file stay on the new one, as COPY keeps
    // none of them but a user who hid a file means it to stay hidden.
    constexpr u16 marks = attrib::hidden | attrib::system;
    if (!a.err && (a.attr & marks))
        set_attributes(target_.data(), (a.attr & marks) | attrib::archive);
    if (moved) {
        if (u16 e = dos::remove(backup_.data())) {
            err_ = e;
            left_ = backup_.data();
            return false;
        }
    }
    return true;
}

bool is_folder(const char* name) {
    const attributes a = get_attributes(name);
    if (!a.err) return (a.attr & attrib::folder) != 0;
    static char full[128];
    if (truename(name, full)) return false;
    const std::string_view f(full);
    if (f.size() == 3 && f[1] == ':' && f[2] == '\\') return true;
    const attributes b = get_attributes(full);
    return !b.err && (b.attr & attrib::folder) != 0;
}

bool same_file(const char* a, const char* b) {
    static char ta[128], tb[128];
    if (truename(a, ta) || truename(b, tb)) return false;
    return std::string_view(ta) == std::string_view(tb);
}

namespace {

// Whether a file can be made in the folder prefix names, found before any
// file is read: a CD or a full root would otherwise refuse each file in
// turn, after it was read.
u16 can_create(const path& prefix) {
    static path probe;
    const std::string_view folder(prefix.data());
    if (!join(probe, folder, "~KST0000.TMP")) return path_not_found;
    const handle_or_error h = make_temp(probe, folder.size());
    if (h.err) return h.err == read_only_disk ? u16(folder_read_only) : h.err;
    dos::close(h.handle);
    dos::remove(probe.data());
    return 0;
}

} // namespace

u16 output_folder(std::string_view dir, path& prefix) {
    if (dir.empty() || dir.find_first_of("*?") != dir.npos || dir.size() + 14 > prefix.size())
        return path_not_found;
    const char last = dir.back();
    const bool ends = last == '\\' || last == '/' || last == ':';
    join(prefix, dir, ends ? "" : "\\");
    std::string_view bare = dir;
    if (last == '\\' || last == '/') bare.remove_suffix(1);
    static char full[128];
    if (bare.empty() || bare.back() == ':') {
        // A root or a drive's current folder: there when its drive is.
        static path probe;
        join(probe, std::string_view(prefix.data()), "X");
        return truename(probe.data(), full) ? u16(path_not_found) : can_create(prefix);
    }
    static path folder;
    join(folder, bare);
    // ".", "..", "A:." or "\." at a root: the root has no entry of its own
    // whose attributes DOS could give. DOS's own reading of the name tells
    // it, as only a root's ends in a backslash.
    if (truename(folder.data(), full) == 0) {
        const std::string_view f(full);
        if (!f.empty() && f.back() == '\\') return can_create(prefix);
    }
    const attributes a = get_attributes(folder.data());
    if (a.err) return a.err;
    if (!(a.attr & attrib::folder)) return not_a_folder;
    return can_create(prefix);
}

} // namespace dos
