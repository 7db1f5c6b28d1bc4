// Positioned files: every access names its absolute offset. The converters'
// steps are written against `source` and `sink`, so they run the same on
// files and on memory buffers (tests, fuzzing). The file versions batch the
// accesses underneath: a read window and a write-behind buffer, both of a
// fixed size, so a column read of 4-byte cells costs no system call per cell.
#pragma once

#include "errors.h"
#include "identity.h"
#include "positioned.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace host {

// Names are UTF-8 inside the programs. This is the name as the file system
// takes it: the same bytes on POSIX, wide characters on Windows, whose
// narrow calls would read the bytes in the ANSI code page instead.
std::filesystem::path fs_name(const std::string& utf8);

// A source that knows its name, for the host programs' messages.
class named_source : public plat::source {
  public:
    virtual ~named_source() = default;
    virtual const std::string& name() const = 0;
};

// Size of the read window and, unless asked otherwise, of the write-behind buffer.
constexpr std::size_t io_chunk = 128 * 1024;

class file_source final : public named_source {
  public:
    // Opens read-only. A path that cannot be opened, or names a directory,
    // throws std::system_error; any other non-regular file (a FIFO, a
    // device) throws host::refused, before anything could block on it.
    explicit file_source(std::string path);
    ~file_source() override;
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;

    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t off, plat::bytes buf) override;
    // Views up to io_chunk come from the read window; larger ones are
    // declined, and read_at serves. Reading into the caller's own buffer
    // cost less than mapping the file: over 128 MiB, the map's page faults
    // and unmapping took more time than the read's copy.
    plat::cbytes view(std::uint64_t off, std::size_t n) override;
    const std::string& name() const override { return path_; }
    // Which file it is, from the open file itself.
    std::optional<file_id> id() const { return id_; }
    // Reads the range into the window now (as much as it holds), and a
    // window loaded inside it later reaches no further than its end.
    void expect(std::uint64_t off, std::uint64_t n) override;

  private:
    friend class file_sink; // copies from the descriptor
    bool load(std::uint64_t at);
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::optional<file_id> id_;
    std::uint64_t expect_off_ = 0;
    std::uint64_t expect_end_ = 0;
    std::unique_ptr<std::uint8_t[]> window_;
    std::uint64_t win_off_ = 0;
    std::size_t win_len_ = 0;
};

class file_sink final : public plat::sink {
  public:
    // Takes over an open, writable descriptor; buffer is the size of the
    // write-behind buffer, the most place() gives out at once.
    file_sink(int fd, std::string path, std::size_t buffer = io_chunk);
    ~file_sink();
    file_sink(const file_sink&) = delete;
    file_sink& operator=(const file_sink&) = delete;

    void write_at(std::uint64_t off, plat::cbytes data) override;
    plat::bytes place(std::uint64_t off, std::size_t n) override;
    // From a file_source, on Linux: a copy inside the kernel
    // (copy_file_range), after what is buffered. Returns 0, or less than n,
    // where the kernel refuses (another file system, no such call) or the
    // input ends early; the caller moves the rest.
    std::uint64_t copy_from(plat::source& src, std::uint64_t from, std::uint64_t to,
                            std::uint64_t n) override;
    void flush() override;
    // From now on every write starts on its way to the disk at once (Linux).
    // For a file that is to replace another on a file system that writes it
    // out anyway when it is renamed over the other: there the old file's
    // freeing, in the rename, waits behind that write, unless it ran while
    // the file was made.
    void send_early() { early_ = true; }
    // The file is to replace an older one: a full disk then throws
    // full_while_replacing, as both are on it at once.
    void replaces() { replaces_ = true; }
    // Flushes and closes, reporting a failure of either.
    void close();
    const std::string& name() const { return path_; }
    int fd() const { return fd_; }

  private:
    void put(std::uint64_t off, plat::cbytes data);
    void send(std::uint64_t off, std::uint64_t n);
    [[noreturn]] void fail_write(int err) const;
    std::string path_;
    int fd_ = -1;
    bool early_ = false;
    bool replaces_ = false;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t cap_ = 0;
    std::uint64_t buf_off_ = 0;
    std::size_t buf_len_ = 0;
};

} // namespace host
