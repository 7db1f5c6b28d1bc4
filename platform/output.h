// What one file's conversion needs of the system it runs on, in one shape
// for every build: the output it writes and the lines it says. Each
// program's conversion step is written once against these and returns how
// it ended as a value; the host and DOS drivers word the rest. A failed
// output keeps its own reason (the host's exception, the DOS error code),
// for its driver to say.
// Freestanding.
#pragma once

#include "positioned.h"

#include <cstdint>
#include <string_view>

namespace plat {

// The file a conversion writes: made under a temporary name, written
// through out(), and put in place whole by commit(), or not at all.
class output {
  public:
    // False when it could not be made, or its name is not to be replaced.
    virtual bool begin() = 0;
    virtual sink& out() = 0;
    // False when it could not be put in place; an older file is kept.
    virtual bool commit() = 0;
    // Nothing of the output is left.
    virtual void abandon() = 0;

  protected:
    ~output() = default;
};

// What a conversion says about its file while it runs.
class voice {
  public:
    // "<program>: <file>: warning: <words>" on standard error.
    virtual void warning(std::string_view words) = 0;
    // "<program>: <file>: <words>" on standard error, for what is no warning.
    virtual void note(std::string_view words) = 0;
    // A text on standard output. Without a line end, the line stays open
    // while the file converts; whatever comes after starts a line of its own.
    virtual void text(std::string_view words) = 0;
    // Whether the call writes nothing (a dry run): what the step says it
    // did, it then says it would do.
    virtual bool dry() const { return false; }
    // The file as it was named, for words that name it; empty where the
    // voice knows none.
    virtual std::string_view file() const { return {}; }

  protected:
    ~voice() = default;
};

// How a conversion ended.
enum class ended : std::uint8_t {
    done,
    refused,       // why holds the words: the input is not converted
    not_begun,     // the output's own reason
    not_committed, // the output's own reason
};

struct outcome {
    ended how = ended::done;
    std::string_view why; // in the conversion's own buffer
};

} // namespace plat
