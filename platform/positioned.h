// The positioned source and sink the conversion steps are written against:
// every access names its absolute offset, so the same steps run on files,
// on memory buffers (tests, fuzzing) and on the DOS machine's handles. This
// header stays freestanding (no exceptions, heap or hosted library), since
// the DOS build compiles the same steps without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat {

using bytes = std::span<std::uint8_t>;
using cbytes = std::span<const std::uint8_t>;

class source {
  public:
    virtual std::uint64_t size() const = 0;
    // Reads up to buf.size() bytes at off; fewer only where the data ends
    // (or, where the platform cannot throw, where a read failed).
    virtual std::size_t read_at(std::uint64_t off, bytes buf) = 0;
    // The n bytes at off where the source already holds them in memory, to
    // be read in place, saving a copy; valid until the next call. Empty when
    // it cannot (then read_at serves).
    virtual cbytes view(std::uint64_t /*off*/, std::size_t /*n*/) { return {}; }
    // The next reads fall in the n bytes at off: a source that reads ahead
    // need not read past them (a MOD's header, then its patterns, where the
    // samples behind go by another way).
    virtual void expect(std::uint64_t /*off*/, std::uint64_t /*n*/) {}
    bool read_all(std::uint64_t off, bytes buf) { return read_at(off, buf) == buf.size(); }

  protected:
    ~source() = default; // never deleted through the interface
};

class sink {
  public:
    virtual void write_at(std::uint64_t off, cbytes data) = 0;
    // Room for the n bytes at off inside the sink's own buffer, to be
    // filled in place before the next call, saving a copy; they count as
    // written. Empty when it cannot (then write_at serves).
    virtual bytes place(std::uint64_t /*off*/, std::size_t /*n*/) { return {}; }
    // Copies up to n bytes of src at from to this sink at to without
    // passing them through the caller, where both ends allow it (a kernel
    // copy between files). Returns how many bytes it copied; the caller
    // moves the rest itself. 0 when it cannot.
    virtual std::uint64_t copy_from(source& /*src*/, std::uint64_t /*from*/, std::uint64_t /*to*/,
                                    std::uint64_t /*n*/) {
        return 0;
    }
    // Makes every write so far reach the medium (or, where the platform
    // cannot throw, records that it failed).
    virtual void flush() {}

  protected:
    ~sink() = default;
};

} // namespace plat
