// An output and a voice in memory for the conversion steps, which note in
// one log, in order, what the step did with them: "begin", "commit",
// "abandon", and each line said as "warning: ...", "note: ..." or
// "text: ...". The output can be told to fail its begin or its commit.
#pragma once

#include "memfile.h"
#include "output.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

using step_log = std::vector<std::string>;

class mem_output final : public plat::output {
  public:
    explicit mem_output(step_log& log, bool begins = true, bool commits = true)
        : log_(log), begins_(begins), commits_(commits) {}
    bool begin() override {
        log_.push_back("begin");
        return begins_;
    }
    plat::sink& out() override { return sink; }
    bool commit() override {
        log_.push_back("commit");
        return commits_;
    }
    void abandon() override { log_.push_back("abandon"); }
    plat::mem_sink sink;

  private:
    step_log& log_;
    bool begins_, commits_;
};

class mem_voice final : public plat::voice {
  public:
    explicit mem_voice(step_log& log) : log_(log) {}
    void warning(std::string_view w) override { log_.push_back("warning: " + std::string(w)); }
    void note(std::string_view w) override { log_.push_back("note: " + std::string(w)); }
    void text(std::string_view w) override { log_.push_back("text: " + std::string(w)); }

  private:
    step_log& log_;
};

// Where entry e stands in the log; its size when it is not there.
inline std::size_t where(const step_log& log, const std::string& e) {
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), e) - log.begin());
}

} // namespace testing_support
