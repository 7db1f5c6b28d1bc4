/*
 * Patches and cuts MOD images held in memory, hands them to the reader and checks whether each
 * converts quietly, converts with a warning or is refused with the right words. The read tests go
 * through read, where a refusal arrives as a host::refused exception; the probe test calls
 * read_head and probe itself and looks at the chosen format and the report. Together the tables
 * pin down the order of the checks: a known tag at offset 1080 settles the format first,
 * signatures count only without one, and a named foreign format takes precedence over complaints
 * about length or orders.
 */
#include "convert.h"
#include "errors.h"
#include "memfile.h"
#include "modbuilder.h"
#include "modread.h"

#include <gtest/gtest.h>

namespace {

using testing_support::mod_builder;
using testing_support::st_builder;

kst::song read(const std::vector<kst::u8>& bytes) {
    plat::mem_source src(bytes);
    return testing_support::read_song(src);
}

// Keeps the padding, so a comparison has to allow for the trailing spaces.
std::string str(const kst::text& t) {
    return std::string(t.begin(), t.end());
}

TEST(ReadMod, FourChannelTagsAreAccepted) {
    for (const char* tag : {"M.K.", "M!K!", "M&K!", "FEST", "N.T.", "FLT4", "EXO4", "4CHN", "04CH",
                            "TDZ4", "NSMS", "LARD", "PATT"}) {
        auto s = read(mod_builder().tag(tag).sample(1, "a", 100).bytes());
        EXPECT_TRUE(testing_support::warnings(s).empty()) << tag;
    }
}

TEST(ReadMod, UnknownTagWarnsAndConverts) {
    for (const char* tag : {"ABCD", "    ", "M.K!"}) {
        auto s = read(mod_builder().tag(tag).sample(1, "a", 100).bytes());
        ASSERT_EQ(testing_support::warnings(s).size(), 1u) << tag;
        EXPECT_NE(testing_support::warnings(s)[0].find("unknown format tag"), std::string::npos)
            << testing_support::warnings(s)[0];
    }
    // Only the first two tag bytes are replaced. Bytes that do not print must show up as hex
    // escapes, and the zero byte must not end the quoted tag early.
    auto s = read(mod_builder().poke(1080, 0).poke(1081, 0x81).sample(1, "a", 100).bytes());
    ASSERT_EQ(testing_support::warnings(s).size(), 1u);
    EXPECT_NE(testing_support::warnings(s)[0].find("\\x00\\x81"), std::string::npos)
        << testing_support::warnings(s)[0];
}

struct refusal_case {
    const char* what;
    std::vector<kst::u8> bytes;
    std::string says;
};

// Takes its vector by value, so the caller's image stays whole and can be cut again. A size above
// the image's own would add zero bytes instead.
std::vector<kst::u8> cut(std::vector<kst::u8> b, std::size_t n) {
    b.resize(n);
    return b;
}

TEST(ReadMod, RefusesWhatTheModuleCannotCarry) {
    // The sizes sit just short of what is needed. The header ends at 1080 + 4 = 1084, so 1083
    // bytes are too few for it. Order 2 calls for patterns 0 to 2, which is 1084 + 3 * 1024 = 4156
    // bytes, and the cut leaves 4132. Entry 127 shows that orders are checked even where the song
    // does not play them.
    std::vector<refusal_case> cases = {
        {"empty", {}, "too short"},
        {"1083 bytes", cut(mod_builder().bytes(), 1083), "too short"},
        {"pattern 64", mod_builder().order(0, 64).bytes(), "pattern 64"},
        {"pattern 255 past the song length", mod_builder().order(127, 255).bytes(), "pattern 255"},
        {"1084 bytes: no pattern", cut(mod_builder().bytes(), 1084),
         "ends inside its pattern data"},
        {"cut inside pattern 2", cut(mod_builder().order(0, 2).bytes(), 1084 + 2 * 1024 + 1000),
         "ends inside its pattern data"},
    };
    // An XM holds instrument data where a MOD has its tag.
    std::vector<kst::u8> xm = mod_builder()
                                  .title("Extended Module: ")
                                  .poke(1080, 0x03)
                                  .poke(1081, 0x00)
                                  .poke(1082, 0x81)
                                  .poke(1083, 0x40)
                                  .bytes();
    cases.push_back({"XM", xm, "it is an XM module, not a MOD"});
    // Other formats named .mod, told by their signatures where no MOD tag stands.
    const struct {
        std::size_t at;
        std::string sig;
        const char* says;
    } formats[] = {
        {44, "SCRM", "it is an S3M module, not a MOD"},
        {0, "IMPM", "it is an IT module, not a MOD"},
        {0, "MTM\x10", "it is an MTM module, not a MOD"},
        {0, "RIFF", "it is a RIFF file, not a MOD"},
        {0, "MThd", "it is a MIDI file, not a MOD"},
        {0, "OKTASONG", "it is an Oktalyzer module, not a MOD"},
        {0, "MMD0", "it is a MED module, not a MOD"},
        {0, "MMD3", "it is a MED module, not a MOD"},
        {0, "if", "it is a 669 module, not a MOD"},
        {0, "JN", "it is a 669 module, not a MOD"},
        {20, "!Scream!", "it is an STM module, not a MOD"},
        {0, "DBM0", "it is a DigiBooster module, not a MOD"},
        {0, "FORM", "it is an IFF file, not a MOD"},
    };
    for (const auto& f : formats) {
        mod_builder b;
        // Built with a count because a literal of zero bytes would give an empty string. Four
        // zeros are no MOD tag, so the decision falls to the signature.
        b.tag(std::string(4, '\0'));
        for (std::size_t i = 0; i < f.sig.size(); ++i)
            b.poke(f.at + i, static_cast<kst::u8>(f.sig[i]));
        // The pointer is kept, not the text. It stays good because f refers to an element of
        // formats, which lives as long as the loop over cases below.
        cases.push_back({f.sig.c_str(), b.bytes(), f.says});
        // Named by its signature even when shorter than a MOD's header.
        cases.push_back({f.sig.c_str(), cut(b.bytes(), 600), f.says});
    }
    // These tags must end in a refusal about channels, not in the milder warning for an unknown
    // tag: rows of another width read as four channels would put cells in the wrong places.
    for (const char* tag :
         {"6CHN", "8CHN", "1CHN", "2CHN", "9CHN", "10CH", "16CH", "32CH", "03CH", "10CN", "08CN",
          "FLT8", "CD61", "CD81", "FA06", "FA08", "OKTA", "OCTA", "TDZ1", "TDZ2", "TDZ3"})
        cases.push_back({tag, mod_builder().tag(tag).bytes(), "not a 4-channel MOD"});
    // A packed MOD is named for what it is, where it said "unknown format
    // tag" and named a pattern of its packed bytes. A tag at 1080 that says
    // MOD wins over a title that reads like a magic.
    const struct {
        // A string rather than a pointer, since the xz magic ends in a zero byte and needs its
        // length of 6. Its literal is split after \xFD because the 7 that follows would otherwise
        // be read as part of the hex escape.
        std::string magic;
        std::size_t at;
        const char* name;
    } packers[] = {
        {"\x1F\x8B\x08", 0, "a gzip"},
        {"BZh91AY&SY", 0, "a bzip2"},
        {std::string("\xFD"
                     "7zXZ\0",
                     6),
         0, "an xz"},
        {"PK\3\4", 0, "a zip"},
        {"-lh5-", 2, "an LHA"},
        {"PP20", 0, "a PowerPacker"},
        {"ziRCONia", 0, "an MMCMP"},
        {"XPKF", 0, "an XPK"},
    };
    for (const auto& k : packers) {
        mod_builder b;
        // Order 0xFF would by itself be refused as pattern 255, so getting the packer's message
        // shows that the magic is looked at before the order list.
        b.tag("\xF5/@\xFD").order(0, 0xFF);
        for (std::size_t i = 0; i < k.magic.size(); ++i)
            b.poke(k.at + i, static_cast<kst::u8>(k.magic[i]));
        const std::string says = "it is " + std::string(k.name) + " file; unpack it first";
        cases.push_back({k.name, b.bytes(), says});
        // 30 bytes hold any of these magics but no MOD header; the packer's name must win over
        // "too short" as well.
        cases.push_back({k.name, cut(b.bytes(), 30), says});
    }
    // Counts of 1 in the singular.
    cases.push_back(
        {"1 byte", {0x00}, "too short for a MOD (1 byte; the header alone takes 1084)"});
    cases.push_back({"1 channel", mod_builder().tag("TDZ1").bytes(),
                     "not a 4-channel MOD (tag \"TDZ1\" means 1 channel)"});
    // One pattern ends at 1084 + 1024 = 2108, and 1100 bytes hold just 16 of it.
    cases.push_back(
        {"1 pattern", cut(mod_builder().bytes(), 1100), "(1100 bytes; 1 pattern needs 2108)"});
    for (const auto& c : cases) {
        try {
            read(c.bytes);
            // Records the failure without leaving the loop, so the later cases still run. An
            // exception of another type is not caught here and ends the test.
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const host::refused& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Found by fuzzing: a MOD tagged M.K. whose title begins like an XM's
// signature was refused as an XM.
TEST(ReadMod, ModTitledLikeAnotherFormatConverts) {
    for (const char* sig : {"IMPM", "RIFF", "if", "MThd", "PP20", "XPKF"}) {
        auto s = read(mod_builder().title(sig).bytes());
        EXPECT_TRUE(testing_support::warnings(s).empty()) << sig;
    }
    // Without a tag, "if" is a title unless a 669 header follows it.
    auto s = read(mod_builder().tag("WXYZ").title("if only").sample(4, "x", 100).bytes());
    // Sample 4's record starts at 20 + 3 * 30 = 110, so its name puts an 'x' at byte 110. The
    // probe table below sets that same byte to 65 for its untagged "if" title.
    ASSERT_EQ(testing_support::warnings(s).size(), 1u);
    EXPECT_NE(testing_support::warnings(s)[0].find("unknown format tag"), std::string::npos);
}

TEST(ReadMod, ModTitledLikeAnXmConverts) {
    auto s = read(mod_builder().title("Extended Module: ab").bytes());
    EXPECT_TRUE(testing_support::warnings(s).empty());
    // The title has 17 + 2 = 19 characters and fits the 20 stored bytes; the comparison stops
    // there to leave out the padding.
    EXPECT_EQ(str(s.title).substr(0, 19), "Extended Module: ab");
}

// The formats are asked in turn: the first that takes the file reads it,
// and one that refuses it ends the walk.
TEST(Probe, EachFileGoesToTheFirstFormatThatTakesIt) {
    const st_builder st = st_builder().sample(1, "a", 100).orders({0});
    const struct {
        const char* what;
        std::vector<kst::u8> bytes;
        const char* format; // null: refused
    } cases[] = {
        {"M.K.", mod_builder().bytes(), "mod"},
        {"a tag before a signature", mod_builder().title("Extended Module: ").bytes(), "mod"},
        {"another 4-channel tag", mod_builder().tag("FLT4").bytes(), "mod"},
        {"8 channels", mod_builder().tag("8CHN").bytes(), nullptr},
        {"an S3M",
         mod_builder().tag("WXYZ").poke(44, 'S').poke(45, 'C').poke(46, 'R').poke(47, 'M').bytes(),
         nullptr},
        {"Soundtracker", st.bytes(), "st15"},
        {"669", mod_builder().tag("WXYZ").title("if").bytes(), nullptr},
        {"a title of \"if\", untagged",
         mod_builder().tag("WXYZ").title("if").poke(110, 65).sample(1, "a", 100).bytes(),
         "untagged"},
        {"an unknown tag", mod_builder().tag("WXYZ").sample(1, "a", 100).bytes(), "untagged"},
        {"too short", cut(mod_builder().bytes(), 1000), nullptr},
        {"gzip", mod_builder().tag("WXYZ").poke(0, 0x1F).poke(1, 0x8B).poke(2, 8).bytes(), nullptr},
        {"a gzip magic, M.K.", mod_builder().poke(0, 0x1F).poke(1, 0x8B).poke(2, 8).bytes(), "mod"},
    };
    for (const auto& c : cases) {
        plat::mem_source src(c.bytes);
        kst::head h;
        kst::report rep;
        // Holds for the refused cases too, even the one of 1000 bytes: reading the head succeeds
        // and the refusal comes from probe.
        ASSERT_TRUE(kst::read_head(src, h, rep)) << c.what;
        const kst::input_format* f = kst::probe(h, rep);
        if (c.format == nullptr) {
            // The message reads f->name only when the check fails, which is when f is not null.
            EXPECT_EQ(f, nullptr) << c.what << ": " << f->name;
            // A null format alone does not say why; the report has to carry the refusal too.
            EXPECT_TRUE(rep.refused) << c.what;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_STREQ(f->name, c.format) << c.what;
        EXPECT_NE(f->decode, nullptr) << c.what;
        EXPECT_FALSE(rep.refused) << c.what;
    }
}

} // namespace
