// The files already in an output's folder that may hold the song just
// converted: -u finds where an earlier call put it, and a file of another
// song that an output replaces is said. Read only where their headers and
// sizes leave the question open (driver/samesong.h).
#pragma once

#include "program.h"
#include "sequence.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A file of one of the output's tries, before the name it was given.
struct found_file {
    std::string path;
    bool written = false; // by this call: never replaced by another of its files
};

// A complete file read back for the comparison, by its own descriptor.
class read_back final : public plat::source {
  public:
    // Nothing when it cannot be opened: it holds no song then.
    static std::unique_ptr<read_back> open(const std::string& path);
    // A descriptor of the caller's, readable, kept open.
    explicit read_back(int fd);
    ~read_back();
    read_back(const read_back&) = delete;
    read_back& operator=(const read_back&) = delete;
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t off, plat::bytes buf) override;

  private:
    int fd_ = -1;
    bool own_ = false;
    std::uint64_t size_ = 0;
};

// Where the output's song goes, among there: up to date where one holds
// its bytes, else updated into the first that holds the same song written
// otherwise, may_update, not written by this call and not read-only; else
// written under its own name. at is the chosen one's index in there.
struct song_found {
    drv::placed how = drv::placed::written;
    std::size_t at = 0;
};
song_found find_song(const plat::song_marks* m, plat::source& now,
                     const std::vector<found_file>& there, bool may_update);

// The warning for an output that replaces the file target of another
// song: its title named. Empty where target holds the same song, or none
// of the output's format.
std::string other_song(const plat::song_marks* m, const std::string& target, plat::source& now);

// A file of no name, readable and writable, in the system's folder for
// temporary files: a dry run's output, to compare. -1 and errno when none
// can be made.
int scratch_file();

} // namespace host
