// Files for the DOS build: a source and a sink over DOS handles with small
// static windows, and the output written under a temporary name and put in
// place only when complete. Without exceptions, every object keeps the
// first DOS error it met (0 for none), for the driver to report.
#pragma once

#include "callnames.h"
#include "dos.h"
#include "positioned.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

// Path buffers: DOS paths are at most 128 bytes with the NUL.
// The sources' and sinks' buffers are the caller's (static arrays): an
// object with a vtable is placed whole in the program file, where a 4 KiB
// buffer inside it would be 4 KiB of zeros.
constexpr std::size_t path_max = 132;
using path = std::array<char, path_max>;

// to = a followed by b, NUL-terminated; false when it does not fit.
bool join(path& to, std::string_view a, std::string_view b = {});

class file_source final : public plat::source {
  public:
    explicit constexpr file_source(plat::bytes window) : win_(window) {}
    bool open(const char* name);
    void close();
    u16 error() const { return err_; }

    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t off, plat::bytes buf) override;
    plat::cbytes view(std::uint64_t off, std::size_t n) override;

  private:
    bool fill(u32 off);
    std::size_t read_direct(u32 off, plat::bytes buf);

    u16 handle_ = 0xFFFF;
    u16 err_ = 0;
    u32 size_ = 0;
    u32 win_off_ = 0;
    std::size_t win_len_ = 0;
    plat::bytes win_;
};

class file_sink final : public plat::sink {
  public:
    explicit constexpr file_sink(plat::bytes buffer) : buf_(buffer) {}
    void attach(u16 handle);
    // Flushes and closes; false (with error()) when either failed, or when
    // the file is shorter than what was written: DOSBox's FAT driver counts
    // a write on a full disk as made.
    bool close();
    u16 error() const { return err_; }

    void write_at(std::uint64_t off, plat::cbytes data) override;
    plat::bytes place(std::uint64_t off, std::size_t n) override;
    void flush() override;

  private:
    void write_direct(u32 off, plat::cbytes data);

  public:
    // The end of what was written.
    u32 end() const { return end_; }

  private:
    u16 handle_ = 0xFFFF;
    u16 err_ = 0;
    u32 end_ = 0;
    u32 buf_off_ = 0;
    std::size_t buf_len_ = 0;
    plat::bytes buf_;
};

// The output under a temporary name in its own folder; an older file of the
// target's name is kept until the new one is complete, and kept as it was
// when anything fails.
class atomic_output {
  public:
    explicit constexpr atomic_output(plat::bytes buffer) : sink_(buffer) {}
    // Creates the temporary file; false (with error()) when it cannot.
    // Without replace, a file of the target's name is never touched: begin
    // fails with file_exists while one is there, and so does commit when
    // one came meanwhile.
    bool begin(const char* target, bool replace = true);
    file_sink& out() { return sink_; }
    // Flushes, closes and puts the file in place; on failure removes the
    // temporary file and leaves the older file as it was.
    bool commit() { return complete() && place(); }
    // commit's two halves: the file flushed and closed, to be read under
    // temp_name(); then put in place, or dropped.
    bool complete();
    bool place();
    void drop();
    const char* temp_name() const { return temp_.data(); }
    // Puts the file in place under target, a file that is there, in place
    // of the name it was begun for.
    void retarget(const char* target);
    // Removes the temporary file.
    void abandon();
    u16 error() const { return err_; }
    // Whether an older file of the target's name was there to be replaced.
    bool replacing() const { return replacing_; }
    // The bytes free on its disk when it began.
    u32 room() const { return room_; }
    // After a failed commit: whether the new file is in place all the same,
    // and the name the older file is left under, if it could not be put
    // back or removed (nullptr when it was).
    bool in_place() const { return in_place_; }
    const char* left_behind() const { return left_; }

  private:
    file_sink sink_;
    path target_{};
    path temp_{};
    path backup_{};
    u16 err_ = 0;
    u32 room_ = 0; // free on its disk when it began
    bool open_ = false;
    bool replace_ = true;
    bool replacing_ = false;
    bool in_place_ = false;
    const char* left_ = nullptr;
};

// True when name is a folder: one of a folder's entries, or ".", "..",
// "A:." and a root, which have none of their own.
bool is_folder(const char* name);

// True when both names mean the same file.
bool same_file(const char* a, const char* b);

// The folder dir as a prefix for output names ("C:\KST" gives "C:\KST\"),
// into prefix; 0, or the reason it names no folder.
u16 output_folder(std::string_view dir, path& prefix);

// Every file pattern (wildcards in its last part) matches, into names,
// taken all before the first is converted: the outputs and temporary files
// made in the same folder would otherwise be found too. False when there
// are more than names holds.
template <int N> bool find_all(const char* pattern, drv::call_names<N>& names) {
    static found dta;
    set_dta(dta);
    for (u16 e = find_first(pattern, 0); !e; e = find_next())
        if (!names.add(dta.name)) return false;
    return true;
}

} // namespace dos
