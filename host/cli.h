// The command line every host program shares: options parsed in one place
// (getopt_long, as GNU tools do), fixed texts on standard output, one line
// per problem on standard error ("<prog>: <file>: <reason>"), and the exit
// statuses, mapped from what the conversion throws in one place.
#pragma once

#include "atomic.h"
#include "identity.h"
#include "output.h"
#include "posfile.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace plat {

enum status { ok = 0, failed = 1, bad_usage = 2 };

// A program's own option: its long name, its letter (0 for none), and what
// its argument is, in the user's words ("a file name"), or nullptr for none.
struct own_option {
    const char* name;
    char letter = 0;
    const char* value = nullptr;
};

struct program {
    const char* name;   // starts every line on stderr
    const char* banner; // one line, newline included
    const char* usage;  // each build its own: the DOS one keeps its original text
    // What it writes, in the user's words ("module"), for the reasons
    // that speak of the old and the new one.
    const char* output = "file";
    // Whether it writes files: then it takes -d and -q.
    bool writes = true;
    // Printed after the usage line for --help, in place of the banner.
    const char* help = nullptr;
    // Options of its own ("--json", "-o FILE"), ended by a null name.
    const own_option* flags = nullptr;
    // Said, with the usage line on stderr, when no file is named; without
    // it the banner and the usage line go to stdout.
    const char* no_files = nullptr;
};

// What the command line asked for.
struct command_line {
    std::vector<std::string> files;
    std::string output_dir;                              // -d: empty for beside each input
    bool quiet = false;                                  // -q: nothing on standard output
    std::vector<std::string> flags;                      // the program's own, in the order given
    std::unordered_map<std::string, std::string> values; // their arguments, the last given
    bool has(const char* flag) const;
};

// An input that could not be opened: "File not found !" on stdout, the
// system's reason on stderr.
struct not_found : std::system_error {
    using std::system_error::system_error;
};

// Sets the process up (init_process: argv may be replaced) and parses the
// options, which may stand anywhere among the files until "--". Answers
// --help and --version, and refuses an unknown option, a call without a
// file and an output folder that is none. Returns the status to end with,
// or nothing when cl holds the files to convert.
std::optional<int> start(const program& p, int& argc, char**& argv, command_line& cl);

// Runs convert once for each file named, in turn; 0 when every one
// returned 0, else 1.
int each_file(const command_line& cl, const std::function<int(const std::string&)>& convert);

// Where the output of arg goes: beside it, or into the output folder.
std::string output_path(const command_line& cl, const std::string& arg, const char* ext);

// Opens the input read-only; throws not_found when it cannot be opened.
file_source open_input(const std::string& name);
// The same, into f, for an input that is handed on to another thread.
void open_input(const std::string& name, std::optional<file_source>& f);

// One of the program's texts on standard output, unless -q was given.
void out(const char* text);

// From now on standard output carries data, never a text.
void no_texts();

// One line on stderr: "<name>: <line>".
void say(const program& p, const std::string& line);

// Arguments that do not go together: why, and the usage line, on stderr;
// the status to end with.
int wrong(const program& p, const std::string& why);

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

// From now on what this thread says (out, say, open_line) goes into h; with
// nullptr, straight out again.
void hold(held* h);

// A warning on file when the name part of its output name holds characters
// that a DOS 8.3 name cannot: the file is written all the same, under that
// name, but must be renamed before it is carried over.
void warn_dos_name(const program& p, const std::string& file, const std::string& target);

// Runs the conversion of file and turns what it throws into one line on
// stderr and status 1. A full disk while replacing an older output says
// that both needed room at once: the user, seeing room for one, would not
// guess.
int guard(const program& p, const std::string& file, const std::function<int()>& convert);

// The outputs one call has written, by the input each came from: several
// inputs may cut down to the same 8-character name (beyond_the_horizon.mod
// and beyond_the_sky.mod both give beyond_t.KST), or differ only in case
// (Song.mod and song.mod), which the FAT disk that carries them to DOS, and
// Windows, take for one name; the later one must not silently replace what
// the earlier one wrote. An output is known by its folder's identity and
// its name folded to upper case, so each check is one look-up, whatever
// the call wrote before; a folder's identity is looked up once per call.
class written {
  public:
    using folder_lookup = std::function<std::optional<file_id>(const std::string& folder)>;
    explicit written(folder_lookup lookup = folder_id) : lookup_(std::move(lookup)) {}

    // Throws refused when the output is the input itself (by identity:
    // at is what stands at the output's name), or was written in this call
    // from another input; the same input again may.
    void check(const std::string& target, const target_state& at, const std::string& input,
               const std::optional<file_id>& input_id);
    void add(const std::string& target, const std::string& input,
             const std::optional<file_id>& input_id);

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
    folder_lookup lookup_;
    std::unordered_map<std::string, std::string> folders_; // folder as named, its key
    std::unordered_map<std::string, entry> done_;          // output's key, its input
    std::vector<on_way> busy_; // in the order begun: no more than convert at once
};

// Ends the line that a "converting..." text without a newline left open,
// once the file's conversion has ended however it ended, so that what
// follows (a reason on stderr, the next file, the shell's prompt) starts a
// line of its own. Nothing with -q.
class open_line {
  public:
    explicit open_line(std::string_view text);
    ~open_line();
    open_line(const open_line&) = delete;
    open_line& operator=(const open_line&) = delete;
};

// What a conversion step says of file, said as the host says it: through
// say and out, held back with the rest of the file's lines under -j. A
// text left open is ended when the voice goes, once the file has ended
// however it ended.
class file_voice final : public voice {
  public:
    file_voice(const program& p, const std::string& file) : p_(p), file_(file) {}
    void warning(std::string_view words) override;
    void note(std::string_view words) override;
    void text(std::string_view words) override;

  private:
    const program& p_;
    const std::string& file_;
    std::optional<open_line> open_;
};

// One file of a call that converts a file at a time, opened as in, into
// target: checked against what the call wrote before, written by step
// through an atomic output with the rules r, and kept in done once it is
// written. The status; what went wrong is thrown, for guard to say.
int write_output(const std::string& file, const file_source& in, const std::string& target,
                 written& done, file_output::rules r,
                 const std::function<outcome(output& out)>& step);

// The status of a conversion that ended as r, which wrote through an
// output that failed for the reason why, if it did; what went wrong is
// thrown, for guard to say.
int finish(const outcome& r, const std::exception_ptr& why);

} // namespace plat
