// The host's command line: options parsed in one place for every program
// (getopt_long, as GNU tools do), fixed texts on standard output, one line
// per problem on standard error ("<prog>: <file>: <reason>"), held back
// while a file converts beside others.
#pragma once

#include "identity.h"
#include "program.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat {

enum status { ok = 0, failed = 1, bad_usage = 2 };

// What the command line asked for.
struct command_line {
    std::vector<std::string> files;
    std::string output_dir;            // -d: empty for beside each input
    bool quiet = false;                // -q: nothing on standard output
    drv::given given = 0;              // the program's own options
    std::optional<std::string> jobs;   // -j, as given
    bool force = false;                // -f: an existing output is replaced
    bool no_clobber = false;           // -n: an existing output is left as it is
    bool unique = false;               // -u: each output a DOS name no other file has
    bool dry_run = false;              // --dry-run: every check, and nothing written
    bool to_stdout = false;            // -c
    std::optional<std::string> output; // -o
};

// Sets the process up (init_process: argv may be replaced) and parses the
// options, which may stand anywhere among the files until "--". Answers
// --help and --version, and refuses an unknown option, a call without a
// file and an output folder that is none. Returns the status to end with,
// or nothing when cl holds the files to convert.
std::optional<int> start(const drv::program& p, int& argc, char**& argv, command_line& cl);

// One of the program's texts on standard output, unless -q was given.
void out(std::string_view text);

// From now on standard output carries data, never a text.
void no_texts();

// Whether a text written now reaches a person at once.
bool texts_to_terminal();

// One line on stderr: "<name>: <line>".
void say(const drv::program& p, const std::string& line);

// Arguments that do not go together: why, and the usage line, on stderr;
// the status to end with.
int wrong(const drv::program& p, const std::string& why);

// One file's texts and lines, held back while it is converted beside other
// files, and written in its turn as they would have been at once.
class held {
  public:
    void add(bool to_stderr, std::string_view text);
    // Writes them and forgets them.
    void write();

  private:
    std::string text_;
    std::vector<std::pair<std::size_t, bool>> parts_; // where each ends, whether to stderr
};

// From now on what this thread says (out, say) goes into h; with nullptr,
// straight out again.
void hold(held* h);

// The outputs one call has written, by the input each came from. An output
// is known by its folder's identity and its name folded to upper case, so
// each check is one look-up, whatever the call wrote before; a folder's
// identity is looked up once per call.
class written {
  public:
    using folder_lookup = std::function<std::optional<file_id>(const std::string& folder)>;
    explicit written(folder_lookup lookup = folder_id) : lookup_(std::move(lookup)) {}

    // The input an earlier file wrote target from, when that was another
    // input (by name or by identity); null when the output may be written.
    const std::string* earlier(const std::string& target, const std::string& input,
                               const std::optional<file_id>& input_id);
    void add(const std::string& target, const std::string& input,
             const std::optional<file_id>& input_id);

    // -u: the first 8.3 name that no file in folder had when the call first
    // looked there, and that no earlier file of the call was given: base
    // with ext, else base cut for "~1", "~2" and so on, none of them a
    // device's; taken from now on. Empty when every one is taken.
    std::string unique(const std::string& folder, std::string_view base, std::string_view ext);

    // Outputs on their way while several files convert at once: file n of
    // the call (numbered from 0) writes target, over the file older that
    // stood there. Until it ends, a later file that would write that name,
    // or read the file it replaces, waits for its outcome first, so that
    // each decides as it would have after it.
    void begin(const std::string& target, std::size_t n, const std::optional<file_id>& older);
    // File n has ended: its output was written from input (ok), or not.
    void end(std::size_t n, bool ok, const std::string& input,
             const std::optional<file_id>& input_id);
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
    // -u: by folder's key, the names there folded to upper case.
    std::unordered_map<std::string, std::unordered_set<std::string>> taken_;
};

} // namespace plat
