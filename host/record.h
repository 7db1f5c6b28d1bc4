// The record of what one call wrote, for the checks that one output does
// not replace another's, and for the names of their own (-u).
#pragma once

#include "identity.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

// The outputs one call has written, by the input each came from. An output
// is known by its folder's identity and its name folded to upper case, so
// each check is one look-up, whatever the call wrote before; a folder's
// identity is looked up once per call.
class call_record {
  public:
    using folder_lookup = std::function<std::optional<file_id>(const std::string& folder)>;
    explicit call_record(folder_lookup lookup = folder_id) : lookup_(std::move(lookup)) {}

    // The input an earlier file wrote target from, when that was another
    // input (by name or by identity); null when the output may be written.
    const std::string* earlier(const std::string& target, const std::string& input,
                               const std::optional<file_id>& input_id);
    void add(const std::string& target, const std::string& input,
             const std::optional<file_id>& input_id);

    // -u: a file's name of its own, and the files of its tries before it,
    // one of which may hold its song from an earlier call.
    struct unique_name {
        std::string name; // empty when every try is taken
        struct there {
            std::string name; // as the folder spells it
            bool written;     // by this call, or found up to date by it
        };
        std::vector<there> found;
    };
    // The first 8.3 name that no file in folder had when the call first
    // looked there, and that no file of the call holds: base with ext, else
    // base cut for "~1", "~2" and so on, none of them a device's; taken for
    // file n until it is settled. Where an earlier file still on its way
    // holds one of the tries, waits for its end first (wait_with).
    unique_name unique(const std::string& folder, std::string_view base, std::string_view ext,
                       std::size_t n = 0);
    // File n, named u, has ended with its output at (u's name, one it found,
    // or empty for none): the name it was given and did not write is given
    // back, so that no later file's name depends on a file refused.
    void settle(const std::string& folder, const unique_name& u, std::string_view at,
                std::size_t n = 0);
    // How unique waits for the end of file m while several convert at once.
    void wait_with(std::function<void(std::size_t)> wait) { wait_ = std::move(wait); }

    // The file in target's folder, when the call first looked there, whose
    // name is target's in another case, which a FAT disk (and Windows)
    // takes for the same name; its name, folder and all. Empty when there
    // is none, or when a file of exactly target's name was there: that one
    // is target's own.
    std::string other_case(const std::string& target);

    // Outputs on their way while several files convert at once: file n of
    // the call (numbered from 0) writes target, over the file older that
    // stood there. Until it ends, a later file that would write that name,
    // or read the file it replaces, waits for its outcome first, so that
    // each decides as it would have after it.
    void begin(const std::string& target, std::size_t n, const std::optional<file_id>& older);
    // File n has ended: its output was written from input (ok), or not;
    // at, where given, is where (-u may find its song in another file).
    void end(std::size_t n, bool ok, const std::string& input,
             const std::optional<file_id>& input_id, const std::string* at = nullptr);
    // The last file still on its way that writes target, or replaces the
    // file id.
    std::optional<std::size_t> writing(const std::string& target);
    std::optional<std::size_t> replacing(const std::optional<file_id>& id) const;

  private:
    struct entry {
        std::string input;
        std::optional<file_id> id;
    };
    struct on_way {
        std::size_t n;
        std::string key;
        std::optional<file_id> older;
    };
    std::string key(const std::string& target);
    const std::string& folder_key(const std::string& folder);
    folder_lookup lookup_;
    std::unordered_map<std::string, std::string> folders_; // folder as named, its key
    std::unordered_map<std::string, entry> done_;          // output's key, its input
    std::vector<on_way> busy_; // in the order begun: no more than convert at once
    // By folder's key, the names there by their upper case.
    std::unordered_map<std::string, std::unordered_multimap<std::string, std::string>> spelled_;
    // -u: by folder's key, the names there and those given, folded to
    // upper case.
    struct name_slot {
        std::string spelled;       // as the folder spells it; empty while only given
        std::size_t user = nobody; // the file on its way that holds it
        bool written = false;      // by this call, or found up to date by it
    };
    static constexpr std::size_t nobody = ~std::size_t(0);
    using names = std::unordered_map<std::string, name_slot>;
    names& names_at(const std::string& folder);
    std::unordered_map<std::string, names> taken_;
    std::function<void(std::size_t)> wait_;
};

} // namespace host
