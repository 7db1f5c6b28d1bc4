// Each program's conversion of one file, as both its host and its DOS
// driver run it: its warnings come before the output is begun and its notes
// only once it is committed, a refused file never begins one, a failed read
// abandons it, and it is committed only whole.
#include "convert.h"
#include "convertmod.h"
#include "convertwave.h"
#include "exportmod.h"
#include "modbuilder.h"
#include "modexport.h"
#include "stepio.h"
#include "wavebytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wavetest;
using testing_support::mem_output;
using testing_support::mem_voice;
using testing_support::mod_builder;
using testing_support::step_log;
using testing_support::where;
using bytes = std::vector<std::uint8_t>;
using step = std::function<plat::outcome(plat::source&, plat::output&, plat::voice&)>;

struct program {
    const char* name;
    step run;
    bytes input;                   // converts, with a warning, and a note where it has them
    bytes output;                  // what it converts to
    std::vector<std::string> said; // what is said of it, before and after the output begins
    bool found_first;              // its warnings are found before anything is written
    bytes refused;                 // is refused before anything is written
    std::string why;               // in these words
    std::size_t cut;               // reading the input cut here fails after the output has begun
};

const std::string changed(std::size_t at) {
    return "the file could not be read at offset " + std::to_string(at) +
           "; it may have changed while it was read";
}

std::vector<program> programs() {
    std::vector<program> p;

    auto song = std::make_shared<kst::conversion>();
    // A volume above 64 gives a warning, a repeat length of 0 a note.
    const auto mb = mod_builder()
                        .sample(1, "a", 6000)
                        .sample(2, "b", 70, 80)
                        .sample(3, "c", 90, 64, 0, 0)
                        .orders({0});
    const bytes mod = mb.bytes();
    const auto mod_out = testing_support::convert(mod);
    p.push_back({"kstconv",
                 [song](plat::source& in, plat::output& out, plat::voice& v) {
                     return kst::convert_mod(in, *song, out, v);
                 },
                 mod,
                 mod_out.module,
                 {},
                 true,
                 bytes(1000, 0),
                 "too short for a MOD (1000 bytes; the header alone takes 1084)",
                 mb.sample_data_offset() + 100});
    std::vector<std::string> notes;
    for (int i = 0; i < mod_out.song.rep.count; ++i) {
        const kst::problem& w = mod_out.song.rep.warnings[i];
        const std::string m = testing_support::message(w, mod_out.song);
        if (kst::is_note(w.what))
            notes.push_back("note: " + m);
        else
            p.back().said.push_back("warning: " + m);
    }
    p.back().said.push_back("text: converting... please wait !");
    p.back().said.insert(p.back().said.end(), notes.begin(), notes.end());

    auto words = std::make_shared<pcm::wave_line>();
    // Its samples alone are converted (a note), but for the odd last byte
    // (a warning).
    const bytes samples = noise(3000);
    bytes odd = samples;
    odd.push_back(0x55);
    const bytes wav = riff().fmt(1, 1, 16).data(odd).bytes();
    p.push_back({"PCMPREP",
                 [words](plat::source& in, plat::output& out, plat::voice& v) {
                     return pcm::convert_wave(in, out, v, false, *words);
                 },
                 wav,
                 expected(wave(samples)),
                 {},
                 true,
                 riff().bytes(),
                 "too short for a WAVE file (12 bytes, the header alone takes 44)",
                 2000});
    {
        plat::mem_source src(wav);
        const auto look =
            pcm::look(src.size(), [&](std::uint64_t at, std::uint8_t* to, std::size_t n) {
                src.read_all(at, plat::bytes(to, n));
            });
        notes.clear();
        for (const auto& n : look.notes) {
            pcm::wave_line l;
            pcm::describe(n, l);
            if (pcm::is_warning(n.code))
                p.back().said.push_back("warning: " + std::string(l.view()));
            else
                notes.push_back("note: " + std::string(l.view()));
        }
    }
    p.back().said.push_back("text: " + std::string(pcm::banner));
    p.back().said.push_back("text: converting...\n");
    p.back().said.insert(p.back().said.end(), notes.begin(), notes.end());

    auto job = std::make_shared<kst::export_job>();
    // A volume above 64, which the MOD cannot hold, gives a warning.
    bytes module = mod_out.module;
    module[kst::record_offset(1) + kst::rec::volume] = 80;
    const auto back = testing_support::export_mod(module);
    bytes not_module(2000, 0);
    p.push_back({"kst2mod",
                 [job](plat::source& in, plat::output& out, plat::voice& v) {
                     return kst::export_module(in, *job, out, v);
                 },
                 module,
                 back.mod,
                 {},
                 false, // what the MOD cannot hold shows as it is written
                 not_module,
                 {},
                 module.size() - 100});
    for (const auto& w : back.warnings) p.back().said.push_back("warning: " + w);
    {
        kst::layout_of m;
        kst::problem_at why;
        plat::mem_source src(not_module);
        EXPECT_FALSE(kst::walk_module(src, m, why));
        kst::message t;
        kst::describe_malformed(why, t);
        p.back().why = std::string(t.view());
    }
    return p;
}

// What was said before the output began, and after.
std::vector<std::string> lines(const step_log& log) {
    std::vector<std::string> l;
    for (const auto& e : log)
        if (e != "begin" && e != "commit" && e != "abandon") l.push_back(e);
    return l;
}

} // namespace

TEST(Steps, ConvertWarnBeforeTheOutputBeginsCommitItWholeAndNoteAfter) {
    for (const auto& p : programs()) {
        SCOPED_TRACE(p.name);
        step_log log;
        mem_output out(log);
        mem_voice v(log);
        plat::mem_source in(p.input);
        const plat::outcome r = p.run(in, out, v);
        EXPECT_EQ(r.how, plat::ended::done);
        EXPECT_EQ(out.sink.data, p.output);
        EXPECT_EQ(lines(log), p.said);
        ASSERT_FALSE(p.said.empty());
        // Warnings before the output begins, where reading finds them; the
        // program's texts after; notes of what was done once it is done.
        const std::size_t begun = where(log, "begin");
        const std::size_t committed = where(log, "commit");
        ASSERT_LT(committed, log.size());
        bool noted = false;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("warning: ", 0) == 0) {
                EXPECT_EQ(i < begun, p.found_first) << log[i];
            }
            if (log[i].rfind("note: ", 0) == 0) {
                EXPECT_GT(i, committed) << log[i];
                noted = true;
            } else {
                EXPECT_LT(i, committed + 1) << log[i];
            }
            if (log[i].rfind("text: ", 0) == 0) {
                EXPECT_GT(i, begun) << log[i];
            }
        }
        EXPECT_EQ(noted, p.name != std::string("kst2mod"));
        EXPECT_EQ(where(log, "abandon"), log.size());
    }
}

TEST(Steps, EndEveryOtherWayWithoutAnOutputInPlace) {
    enum class failing { input, begin, read, commit };
    const struct {
        failing what;
        plat::ended how;
        const char* last; // in the log
    } cases[] = {
        {failing::input, plat::ended::refused, nullptr},
        {failing::begin, plat::ended::not_begun, "begin"},
        {failing::read, plat::ended::refused, "abandon"},
        {failing::commit, plat::ended::not_committed, "commit"},
    };
    for (const auto& p : programs()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ", case " +
                         std::to_string(static_cast<int>(c.what)));
            step_log log;
            mem_output out(log, c.what != failing::begin, c.what != failing::commit);
            mem_voice v(log);
            plat::mem_source whole(c.what == failing::input ? p.refused : p.input);
            plat::shrunk_source cut(p.input, p.cut);
            plat::source& in = c.what == failing::read ? static_cast<plat::source&>(cut) : whole;
            const plat::outcome r = p.run(in, out, v);
            EXPECT_EQ(r.how, c.how);
            if (c.what == failing::input) {
                EXPECT_EQ(r.why, p.why);
                EXPECT_EQ(where(log, "begin"), log.size()) << "a refused file begins no output";
                continue;
            }
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), c.last);
            // Where the read that came back short began.
            if (c.what == failing::read) {
                const std::size_t at = std::stoul(std::string(r.why.substr(37)));
                EXPECT_LE(at, p.cut);
                EXPECT_EQ(r.why, changed(at));
            }
            // Nothing is said of an output that could not be begun, and
            // nothing is noted as done of one not in place.
            for (const auto& e : log) {
                if (c.what == failing::begin) {
                    EXPECT_NE(e.rfind("text: ", 0), 0u) << e;
                }
                EXPECT_NE(e.rfind("note: ", 0), 0u) << e;
            }
        }
    }
}

// A WAVE file cut short before its header is read to its end: it is
// refused before any output is begun, in the same words as a cut in its
// samples.
TEST(Steps, WaveCutInItsHeaderIsRefusedBeforeAnyOutput) {
    const bytes wav = riff().fmt(1, 1, 16).chunk("LIST", bytes(200, 'x')).data(noise(400)).bytes();
    for (const std::size_t left : {std::size_t{20}, std::size_t{60}, std::size_t{230}}) {
        SCOPED_TRACE("left " + std::to_string(left));
        step_log log;
        mem_output out(log);
        mem_voice v(log);
        pcm::wave_line words;
        plat::shrunk_source in(wav, left);
        const plat::outcome r = pcm::convert_wave(in, out, v, false, words);
        EXPECT_EQ(r.how, plat::ended::refused);
        EXPECT_EQ(r.why.substr(0, 37), "the file could not be read at offset ");
        EXPECT_EQ(log, step_log{});
    }
}
