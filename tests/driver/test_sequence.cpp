// The per-file sequence, for each program as its own file defines it (one
// test program each), over fake files, console and record: what is done
// and said of each file and in which order, how each way a file can end is
// said and counted, and the summary after several. A program that writes
// files is run a second time with the two parts of each file apart, as the
// host's -j runs them, where a file waits for the end of an earlier one
// that writes its output's name.
#include "program.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::string;
using std::string_view;
using lines = std::vector<string>;

const drv::program& p = drv::this_program;

// The options a case is called with: the sequence hands them on as given.
constexpr drv::given options = 2;

// A line of a case in the program's own words: {name}, {ext} and {noun}
// stand for its name, its output's extension and what it writes.
string in_words(string s) {
    const std::pair<string_view, string_view> marks[] = {
        {"{name}", p.name}, {"{ext}", p.ext}, {"{noun}", p.noun}};
    for (const auto& [mark, by] : marks)
        for (std::size_t at; (at = s.find(mark)) != string::npos;) s.replace(at, mark.size(), by);
    return s;
}

lines in_words(const lines& l) {
    lines out;
    for (const string& s : l) out.push_back(in_words(s));
    return out;
}

// Each call of the console, in order: "out" a text, "err" a line on
// standard error, "note" a note, "ended" the end of a file's conversion.
class fake_console final : public plat::console {
  public:
    explicit fake_console(lines& log) : log_(log) {}
    using plat::console::say;
    void text(string_view s) override { log_.push_back("out " + string(s)); }
    void say(string_view file, std::span<const string_view> parts) override {
        string l = "err " + string(file) + ": ";
        for (string_view s : parts) l += s;
        log_.push_back(l);
    }
    void note(string_view file, string_view words) override {
        log_.push_back("note " + string(file) + ": " + string(words));
    }
    void ended() override { log_.push_back("ended"); }

  private:
    lines& log_;
};

// Where a fake input fails, if it does.
enum class fails : std::uint8_t {
    no,
    no_name,    // its name gives no output name
    missing,    // it cannot be opened
    folder,     // it is a folder
    itself,     // its output's name is its own file
    refused,    // by the step; by a program that shows, as malformed
    kept,       // the output's name holds a file that is kept
    full,       // the output cannot be committed
    unreadable, // a read fails while it is shown
    other_case, // a file there has its output's name in another case
    untouched,  // its output is there already, and kept as asked (-n)
};

struct input {
    string name;
    fails at = fails::no;
    bool talks = false;   // its step says a text, a warning and a note
    bool renamed = false; // its output is given a name of its own
    // Where its output went: where it is found, it is "~9" of its name.
    drv::placed put = drv::placed::written;
};

// The files of a call in the order named; each one's status said after it.
class fake_list {
  public:
    fake_list(lines& log, const std::vector<input>& inputs, int stop_after)
        : log_(log), inputs_(inputs), stop_after_(stop_after) {}
    int count() { return static_cast<int>(inputs_.size()); }
    string_view name(int i) { return inputs_[static_cast<std::size_t>(i)].name; }
    bool go_on(int i, int st) {
        log_.push_back("status " + std::to_string(st));
        return i != stop_after_;
    }

  private:
    lines& log_;
    const std::vector<input>& inputs_;
    int stop_after_;
};

static_assert(drv::file_list<fake_list>);

// A call of several files, and what is done and said of them.
struct call_case {
    const char* what;
    std::vector<input> inputs;
    lines log;
    int status;
    bool dry = false;
    int stop_after = -1; // the list stops after this file (DOS's Ctrl-Break)
};

#ifndef KST_SHOWS_FILES

// The outputs written, by name, each with the input it came from; each one
// added is said.
class fake_record {
  public:
    string_view earlier(string_view target, string_view input) {
        const auto it = written_.find(string(target));
        if (it == written_.end() || it->second == input) return {};
        return it->second;
    }
    void add(string_view target, string_view input) {
        log->push_back("record " + string(target) + " from " + string(input));
        written_[string(target)] = input;
    }
    lines* log = nullptr;

  private:
    std::map<string, string> written_;
};

// An output's name is the input's up to its first dot, and the extension.
class fake_files {
  public:
    fake_files(lines& log, const std::vector<input>& inputs, bool dry)
        : log_(log), inputs_(inputs), dry_(dry) {}

    bool name(string_view in, string_view& target, drv::ending& e) {
        now_ = nullptr;
        for (const input& i : inputs_)
            if (i.name == in) now_ = &i;
        renamed_ = now_->renamed;
        if (now_->at == fails::no_name) {
            e = {drv::fault::no_name};
            return false;
        }
        target_ = string(in.substr(0, in.find('.'))) + (renamed_ ? "~1" : "") + string(p.ext);
        target = target_;
        if (waits) waits(target_);
        return true;
    }
    bool open(string_view in, drv::ending& e) {
        if (now_->at == fails::missing) {
            e = {drv::fault::not_found, "No such file or directory"};
            return false;
        }
        if (now_->at == fails::folder) {
            e = {drv::fault::is_folder};
            return false;
        }
        log_.push_back("open " + string(in));
        return true;
    }
    bool is_input(string_view) { return now_->at == fails::itself; }
    void there(string_view, drv::ending& e) {
        if (now_->at == fails::other_case) {
            other_ = "A"; // built with +=, which GCC 12's -Wrestrict does not misread
            other_ += p.ext;
            e = {.what = drv::fault::other_case, .earlier = other_};
        }
        if (now_->at == fails::untouched) e = {drv::fault::untouched};
    }
    plat::outcome convert(string_view target, drv::step_fn step, plat::voice& v, drv::given g) {
        log_.push_back("convert into " + string(target));
        EXPECT_EQ(step, p.step);
        EXPECT_EQ(g, options);
        if (now_->talks) {
            v.text("converting " + now_->name);
            v.warning("it warns");
            v.note("it notes");
        }
        switch (now_->at) {
        case fails::refused:
            return {plat::ended::refused, "not a song"};
        case fails::kept:
            return {plat::ended::not_begun, {}};
        case fails::full:
            return {plat::ended::not_committed, {}};
        default:
            return {};
        }
    }
    void why(plat::ended how, drv::ending& e) {
        if (how == plat::ended::not_begun)
            e = {.what = drv::fault::kept, .kept = " already exists; it is left as it is"};
        if (how == plat::ended::not_committed)
            e = {
                .what = drv::fault::not_written, .reason = "No space left on device", .both = true};
    }
    void close() { log_.push_back("close"); }
    bool dry_run() const { return dry_; }
    bool renamed() const { return renamed_; }
    drv::placed placed_as(string_view& target) {
        if (now_->put != drv::placed::written) {
            found_ = target_.substr(0, target_.find('~')) + "~9" + string(p.ext);
            target = found_;
        }
        return now_->put;
    }

    const string& target() const { return target_; }
    // Called once a file's output is named, before its input is opened.
    std::function<void(const string& target)> waits;

  private:
    lines& log_;
    const std::vector<input>& inputs_;
    const input* now_ = nullptr;
    string target_, other_, found_;
    bool dry_;
    bool renamed_ = false;
};

static_assert(drv::files<fake_files> && drv::record<fake_record>);

// The two parts of each file run apart, as the host's -j runs them: the
// first of each in turn, the second held back and run later, the latest
// file's first, but where a later file is given the output's name of one
// still held back, which then ends first. Each file's lines are kept
// apart and put in the order of the files.
int run_apart(const std::vector<input>& inputs, bool dry, lines& log) {
    struct job {
        job(const std::vector<input>& inputs, bool dry, string_view name)
            : files(out, inputs, dry), con(out), file{name} {}
        lines out;
        fake_files files;
        fake_console con;
        drv::one_file file;
        drv::tally t;
        bool ended = false;
        int status = 0;
    };
    std::vector<std::unique_ptr<job>> jobs;
    fake_record rec;
    auto end = [&](job& j) {
        if (j.ended) return;
        lines* was = rec.log;
        rec.log = &j.out;
        j.status = drv::end_file(p, j.files, rec, j.con, j.file, options, &j.t);
        j.out.push_back("status " + std::to_string(j.status));
        j.ended = true;
        rec.log = was;
    };
    for (const input& in : inputs) {
        auto j = std::make_unique<job>(inputs, dry, in.name);
        j->files.waits = [&](const string& target) {
            for (auto& k : jobs)
                if (k->files.target() == target) end(*k);
        };
        rec.log = &j->out;
        const bool goes_on = drv::begin_file(j->files, rec, j->file);
        jobs.push_back(std::move(j));
        if (!goes_on) end(*jobs.back());
    }
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) end(**it);
    drv::tally t;
    int st = 0;
    for (const auto& j : jobs) {
        log.insert(log.end(), j->out.begin(), j->out.end());
        t += j->t;
        if (j->status != 0) st = 1;
    }
    fake_console con(log);
    if (jobs.size() > 1) drv::summary(p, con, t, dry);
    return st;
}

const std::vector<call_case>& converting_cases() {
    static const std::vector<call_case> cases = {
        {"one file converted, said of only by its step",
         {{"a.mod", fails::no, true}},
         {"open a.mod", "convert into a{ext}", "out converting a.mod",
          "err a.mod: warning: it warns", "note a.mod: it notes", "ended",
          "record a{ext} from a.mod", "close", "status 0"},
         0},
        {"one file refused, and no summary",
         {{"b.mod", fails::refused}},
         {"open b.mod", "convert into b{ext}", "ended", "close", "err b.mod: not a song",
          "status 1"},
         1},
        {"each way a file ends, counted in the summary",
         {{"a.mod", fails::no, true},
          {"a.nst"},
          {"b.mod", fails::refused},
          {"songs/", fails::no_name},
          {"gone.mod", fails::missing},
          {"dir", fails::folder},
          {"c.mod", fails::itself},
          {"d.mod", fails::full},
          {"e.mod", fails::kept},
          {"f.mod", fails::no, false, true}},
         {"open a.mod", "convert into a{ext}", "out converting a.mod",
          "err a.mod: warning: it warns", "note a.mod: it notes", "ended",
          "record a{ext} from a.mod", "close", "status 0",
          // Its output's name was written from a.mod before it.
          "open a.nst", "close",
          "err a.nst: its output name a{ext} was already written from a.mod (-u gives it a "
          "name of its own)",
          "status 1", "open b.mod", "convert into b{ext}", "ended", "close",
          "err b.mod: not a song", "status 1",
          "err songs/: no file name to derive the output name from", "status 1",
          "out File not found !\n", "err gone.mod: No such file or directory", "status 1",
          "err dir: is a folder", "status 1", "open c.mod", "close",
          "err c.mod: its output name c{ext} is the file itself", "status 1", "open d.mod",
          "convert into d{ext}", "ended", "close",
          "err d{ext}: No space left on device; replacing it needs room for the old and the new "
          "{noun} at once",
          "status 1", "open e.mod", "convert into e{ext}", "ended", "close",
          "err e.mod: e{ext} already exists; it is left as it is", "status 1", "open f.mod",
          "convert into f~1{ext}", "ended", "record f~1{ext} from f.mod", "out f.mod -> f~1{ext}\n",
          "close", "status 0",
          "out {name}: 10 files: 2 converted (1 with warnings, 1 renamed), 4 refused, 1 not "
          "written, 3 names taken\n"},
         1},
        {"a dry run says what it would write, and no texts of converting, and checks each "
         "name as the call would",
         {{"a.mod", fails::no, true}, {"b.mod"}, {"a.nst"}},
         {"open a.mod",
          "convert into a{ext}",
          "err a.mod: warning: it warns",
          "note a.mod: it notes",
          "ended",
          "record a{ext} from a.mod",
          "out a.mod: would write a{ext}\n",
          "close",
          "status 0",
          "open b.mod",
          "convert into b{ext}",
          "ended",
          "record b{ext} from b.mod",
          "out b.mod: would write b{ext}\n",
          "close",
          "status 0",
          "open a.nst",
          "close",
          "err a.nst: its output name a{ext} was already written from a.mod (-u gives it a "
          "name of its own)",
          "status 1",
          "out {name}: 3 files: 2 would be converted (1 with warnings), 1 name taken\n"},
         1,
         true},
        {"the same input twice writes its output twice",
         {{"a.mod"}, {"a.mod"}},
         {"open a.mod", "convert into a{ext}", "ended", "record a{ext} from a.mod", "close",
          "status 0", "open a.mod", "convert into a{ext}", "ended", "record a{ext} from a.mod",
          "close", "status 0", "out {name}: 2 files: 2 converted\n"},
         0},
        {"a song found where an earlier call put it is said there, up to date or updated, and "
         "counted apart; its name of its own is not",
         {{"a.mod", fails::no, false, true, drv::placed::up_to_date},
          {"b.mod", fails::no, true, true, drv::placed::updated},
          {"c.mod", fails::no, false, true}},
         {"open a.mod",
          "convert into a~1{ext}",
          "ended",
          "record a~9{ext} from a.mod",
          "out a.mod: up to date as a~9{ext}\n",
          "close",
          "status 0",
          "open b.mod",
          "convert into b~1{ext}",
          "out converting b.mod",
          "err b.mod: warning: it warns",
          "note b.mod: it notes",
          "ended",
          "record b~9{ext} from b.mod",
          "out b.mod: updated b~9{ext}\n",
          "close",
          "status 0",
          "open c.mod",
          "convert into c~1{ext}",
          "ended",
          "record c~1{ext} from c.mod",
          "out c.mod -> c~1{ext}\n",
          "close",
          "status 0",
          "out {name}: 3 files: 1 converted (1 renamed), 1 up to date, 1 updated\n"},
         0},
        {"a dry run says which are up to date and which it would update",
         {{"a.mod", fails::no, false, true, drv::placed::up_to_date},
          {"b.mod", fails::no, false, true, drv::placed::updated},
          {"c.mod"}},
         {"open a.mod",
          "convert into a~1{ext}",
          "ended",
          "record a~9{ext} from a.mod",
          "out a.mod: up to date as a~9{ext}\n",
          "close",
          "status 0",
          "open b.mod",
          "convert into b~1{ext}",
          "ended",
          "record b~9{ext} from b.mod",
          "out b.mod: would update b~9{ext}\n",
          "close",
          "status 0",
          "open c.mod",
          "convert into c{ext}",
          "ended",
          "record c{ext} from c.mod",
          "out c.mod: would write c{ext}\n",
          "close",
          "status 0",
          "out {name}: 3 files: 1 would be converted, 1 up to date, 1 would be updated\n"},
         0,
         true},
        {"a list that stops leaves the rest alone, and its status is 1",
         {{"a.mod"}, {"b.mod"}, {"c.mod"}},
         {"open a.mod", "convert into a{ext}", "ended", "record a{ext} from a.mod", "close",
          "status 0", "open b.mod", "convert into b{ext}", "ended", "record b{ext} from b.mod",
          "close", "status 0", "out {name}: 3 files: 2 converted, 1 not tried\n"},
         1,
         false,
         1},
        // The break is what stopped the file, whatever its step says.
        {"a list that stops at a file counts it interrupted, and those after it not tried",
         {{"a.mod"}, {"b.mod", fails::refused}, {"c.mod"}, {"d.mod"}},
         {"open a.mod", "convert into a{ext}", "ended", "record a{ext} from a.mod", "close",
          "status 0", "open b.mod", "convert into b{ext}", "ended", "close",
          "err b.mod: not a song", "status 1",
          "out {name}: 4 files: 1 converted, 1 interrupted, 2 not tried\n"},
         1,
         false,
         1},
        {"a list that stops at its first file has nothing converted to say",
         {{"a.mod", fails::refused}, {"b.mod"}},
         {"open a.mod", "convert into a{ext}", "ended", "close", "err a.mod: not a song",
          "status 1", "out {name}: 2 files: 1 interrupted, 1 not tried\n"},
         1,
         false,
         0},
        {"a file there of the output's name in another case takes the name; one kept as asked "
         "is said on standard output and counted as kept, status 0",
         {{"a.mod", fails::other_case}, {"b.mod", fails::untouched}, {"c.mod"}},
         {"open a.mod", "close",
          "err a.mod: its output name a{ext} is A{ext} on a FAT disk, already there (-u gives it "
          "a name of its own)",
          "status 1", "open b.mod", "close", "out b.mod: b{ext} is there already, kept\n",
          "status 0", "open c.mod", "convert into c{ext}", "ended", "record c{ext} from c.mod",
          "close", "status 0", "out {name}: 3 files: 1 converted, 1 name taken, 1 kept\n"},
         1},
        {"files kept as asked alone end with status 0",
         {{"a.mod", fails::untouched}, {"b.mod", fails::untouched}},
         {"open a.mod", "close", "out a.mod: a{ext} is there already, kept\n", "status 0",
          "open b.mod", "close", "out b.mod: b{ext} is there already, kept\n", "status 0",
          "out {name}: 2 files: 0 converted, 2 kept\n"},
         0},
    };
    return cases;
}

TEST(Sequence, EachFileInTurn) {
    for (const call_case& c : converting_cases()) {
        SCOPED_TRACE(c.what);
        lines log;
        fake_files f(log, c.inputs, c.dry);
        fake_record rec;
        rec.log = &log;
        fake_console con(log);
        fake_list l(log, c.inputs, c.stop_after);
        EXPECT_EQ(drv::each_file(p, f, rec, con, l, options), c.status);
        EXPECT_EQ(log, in_words(c.log));
    }
}

// What each file does and says, and the summary, are as in turn; a file
// given the output's name of an earlier one waits for its end, and is
// refused once it was written.
TEST(Sequence, TheTwoPartsApart) {
    for (const call_case& c : converting_cases()) {
        if (c.stop_after >= 0) continue; // the host's lists never stop
        SCOPED_TRACE(c.what);
        lines log;
        EXPECT_EQ(run_apart(c.inputs, c.dry, log), c.status);
        EXPECT_EQ(log, in_words(c.log));
    }
}

#else

class fake_shown {
  public:
    fake_shown(lines& log, const std::vector<input>& inputs) : log_(log), inputs_(inputs) {}
    bool open(string_view in, drv::ending& e) {
        now_ = nullptr;
        for (const input& i : inputs_)
            if (i.name == in) now_ = &i;
        // The reason alone: nothing was to be converted.
        if (now_->at == fails::missing) {
            e = {drv::fault::refused, "No such file or directory"};
            return false;
        }
        if (now_->at == fails::folder) {
            e = {drv::fault::is_folder};
            return false;
        }
        log_.push_back("open " + string(in));
        return true;
    }
    int show(drv::show_fn s, plat::console& con, string_view in, drv::given g, drv::ending& e) {
        EXPECT_EQ(s, p.show);
        EXPECT_EQ(g, options);
        con.text("the report of " + string(in) + "\n");
        if (now_->at == fails::refused) {
            con.say(in, {"malformed at offset 47"});
            return 1;
        }
        if (now_->at == fails::unreadable) {
            e = {drv::fault::refused, "Input/output error"};
            return 1;
        }
        return 0;
    }
    void close() { log_.push_back("close"); }

  private:
    lines& log_;
    const std::vector<input>& inputs_;
    const input* now_ = nullptr;
};

static_assert(drv::shown_files<fake_shown>);

TEST(Sequence, EachFileShownInTurn) {
    const call_case cases[] = {
        {"one file shown",
         {{"good.KST"}},
         {"open good.KST", "out the report of good.KST\n", "close", "status 0"},
         0},
        {"each way a file ends, and no summary",
         {{"good.KST"},
          {"bad.KST", fails::refused},
          {"none.KST", fails::missing},
          {"dir", fails::folder},
          {"cut.KST", fails::unreadable},
          {"more.KST"}},
         {"open good.KST", "out the report of good.KST\n", "close", "status 0", "open bad.KST",
          "out the report of bad.KST\n", "err bad.KST: malformed at offset 47", "close", "status 1",
          // No "File not found !": nothing was to be converted.
          "err none.KST: No such file or directory", "status 1", "err dir: is a folder", "status 1",
          "open cut.KST", "out the report of cut.KST\n", "close", "err cut.KST: Input/output error",
          "status 1", "open more.KST", "out the report of more.KST\n", "close", "status 0"},
         1},
        {"a list that stops leaves the rest alone, and its status is 1",
         {{"good.KST"}, {"more.KST"}},
         {"open good.KST", "out the report of good.KST\n", "close", "status 0"},
         1,
         false,
         0},
    };
    for (const call_case& c : cases) {
        SCOPED_TRACE(c.what);
        lines log;
        fake_shown f(log, c.inputs);
        drv::nothing_written rec;
        fake_console con(log);
        fake_list l(log, c.inputs, c.stop_after);
        EXPECT_EQ(drv::each_file(p, f, rec, con, l, options), c.status);
        EXPECT_EQ(log, in_words(c.log));
    }
}

#endif

} // namespace
