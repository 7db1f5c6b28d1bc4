// The inputs of a call as the host reads them: each file named, standard
// input ("-"), and each member of a zip, LHA, 7z or tar file or of a gzip,
// bzip2 or xz stream (through libarchive, where the build has it), read
// whole into memory and converted as a file of its own. Real collections
// come packed: song packs as zip files, Amiga collections as LHA archives,
// single songs as .mod.gz.
#pragma once

#include "cli.h"
#include "identity.h"
#include "positioned.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Bytes held in memory, read as a file.
class memory_source final : public plat::source {
  public:
    explicit memory_source(plat::cbytes b) : b_(b) {}
    std::uint64_t size() const override { return b_.size(); }
    std::size_t read_at(std::uint64_t off, plat::bytes buf) override;
    plat::cbytes view(std::uint64_t off, std::size_t n) override;

  private:
    plat::cbytes b_;
};

// One input of the call, in the order the arguments name them.
struct input {
    std::string name;  // as said: the argument, or "pack.zip:songs/a.mod"
    std::string named; // what its output's name is made from, where not name
    std::vector<std::uint8_t> bytes;
    bool whole = false;             // bytes holds it: a member, or standard input
    bool member = false;            // of an archive of members, not one packed file
    std::optional<file_id> archive; // the file it was read from
    std::string refused;            // why it is refused before it is opened
    std::string note;               // no file: a note of the archive name, said in its turn
};

// Whether the build reads archives.
bool reads_archives();

// Whether the file named arg is an archive the build reads, by its first
// bytes; standard input is taken to be one.
bool is_archive(const std::string& arg);

// The members of one archive, read one at a time: each of the program's
// kind an input of its own, each of another kind left out and named in
// one note at the archive's end. Nothing is kept from one member to the
// next: memory holds one member, however many the archive has.
class archive_walk {
  public:
    // name: the archive as said; folder: where its members' outputs go,
    // beside it. one: the call writes one output (-c, -o), which a second
    // member would overwrite.
    archive_walk(const drv::program& p, std::string name, std::string folder, bool one);
    ~archive_walk();
    archive_walk(const archive_walk&) = delete;
    archive_walk& operator=(const archive_walk&) = delete;
    // The archive in the file path, in memory, or on standard input after
    // the bytes already read from it; id: the archive's file, which no
    // output may replace; first: its first bytes, which name it.
    void open_file(const std::string& path, std::optional<file_id> id, plat::cbytes first);
    void open_memory(plat::cbytes b);
    void open_stdin(std::vector<std::uint8_t> first);
    // The next input, false after the last.
    bool next(input& in);
    // Members of the program's kind it gave so far.
    unsigned taken() const { return taken_; }

  private:
    struct state;
    std::unique_ptr<state> s_;
    unsigned taken_ = 0;
};

// Every input of a call, in turn: the arguments, with each archive's
// members in its place.
class inputs {
  public:
    inputs(const drv::program& p, const command_line& cl);
    ~inputs();
    // The next input, false after the last.
    bool next(input& in);

  private:
    const drv::program& p_;
    const command_line& cl_;
    std::size_t arg_ = 0;
    std::unique_ptr<archive_walk> walk_;
};

} // namespace host
