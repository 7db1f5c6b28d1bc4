// The host system under the driver: one file's input and output on the
// host's files, and the record of what the call wrote as the file sees it.
// What the host's files throw is caught here, once, and kept as the file's
// end.
#pragma once

#include "atomic.h"
#include "cli.h"
#include "identity.h"
#include "posfile.h"
#include "record.h"
#include "sequence.h"
#include "stream.h"
#include "unpack.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class host_files {
  public:
    host_files(const drv::program& p, const command_line& cl);

    bool name(std::string_view input, std::string_view& target, drv::ending& e);
    bool open(std::string_view input, drv::ending& e);
    bool is_input(std::string_view target);
    void there(std::string_view target, drv::ending& e);
    plat::outcome convert(std::string_view target, drv::step_fn step, plat::voice& v, drv::given g);
    void why(plat::ended how, drv::ending& e);
    void close();
    bool dry_run() const { return cl_.dry_run; }
    bool renamed() const { return renamed_; }
    drv::placed placed_as(std::string_view& target);

    // The input the next name and open are of: a file named, or one read
    // whole (a member of an archive, standard input).
    void take(const input* in) { taken_ = in; }
    // -u: the unique names are given from w, which knows the call's.
    void names_from(call_record& w) { names_ = &w; }
    // Each output, written whole, is handed to later to be put in place.
    void commits_to(std::function<void(std::unique_ptr<atomic_output>)> later) {
        later_ = std::move(later);
    }
    // -u: the file's number in the call, for w to tell files on their way apart.
    void number(std::size_t n) { number_ = n; }
    // -u: the file has ended; the name it was given and did not write is
    // given back. Done by name for the file before.
    void settle();

    // Which file the open input is.
    std::optional<file_id> input_id() const { return in_ ? in_->id() : std::nullopt; }
    // The file it was read from: the input's, or its archive's.
    std::optional<file_id> read_from() const { return mem_ ? taken_->archive : input_id(); }
    // What stood at the output's name when is_input looked.
    const target_state& at() const { return at_; }
    const std::string& target() const { return target_; }

  private:
    // -u: target_ made the file's unique name; false, with e, when none is free.
    bool unique_name(std::string_view input, drv::ending& e);
    // The file there of target_'s name in another case, into other_; or
    // target_ its name, where the call keeps or replaces that file.
    void other_case();
    const drv::program& p_;
    const command_line& cl_;
    std::string kept_; // the words for an output kept, or empty
    std::string input_, target_, reason_, kept_words_;
    std::string other_; // a file there of the output's name in another case
    std::optional<file_source> in_;
    std::optional<memory_source> mem_;
    plat::source* src_ = nullptr; // the open input
    const input* taken_ = nullptr;
    std::string from_; // what the output's name is made from
    target_state at_;
    std::optional<file_output> out_;
    std::unique_ptr<stdout_output> stdout_; // its 64 KiB only for -c
    drv::ending failure_;                   // what the files threw while the step ran
    call_record* names_ = nullptr;
    std::function<void(std::unique_ptr<atomic_output>)> later_;
    bool renamed_ = false;
    // -u: the name given and the files of its tries, till settled.
    std::optional<call_record::unique_name> unique_;
    std::string folder_;
    std::size_t number_ = 0;
    // Where a conversion that ended well put its output.
    drv::placed placed_ = drv::placed::written;
    std::string placed_at_;
};

// The call's record as one file's sequence sees it: by the identity of the
// input the file opened.
class file_record {
  public:
    file_record(call_record& w, const host_files& f) : w_(w), f_(f) {}
    std::string_view earlier(std::string_view target, std::string_view input);
    void add(std::string_view target, std::string_view input);

  private:
    call_record& w_;
    const host_files& f_;
};

class arg_list {
  public:
    explicit arg_list(const std::vector<std::string>& files) : files_(files) {}
    int count() { return static_cast<int>(files_.size()); }
    std::string_view name(int i) { return files_[static_cast<std::size_t>(i)]; }
    bool go_on(int, int) { return true; }

  private:
    const std::vector<std::string>& files_;
};

static_assert(drv::files<host_files> && drv::record<file_record> && drv::file_list<arg_list>);

} // namespace host
