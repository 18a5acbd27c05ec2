#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "extract/EntrySelection.h"
#include "extract/NamePattern.h"

namespace dimcut {
namespace testing {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

void PrintTo(const PatternCase& k, std::ostream* os) {
  *os << '"' << k.pattern << "\" ~ \"" << k.name << '"';
}

class NamePatternCases : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePatternCases, MatchesAsTheShellDoesOnCp932Characters) {
  const PatternCase& k = GetParam();
  EXPECT_EQ(matchesPattern(k.pattern, k.name), k.matches);
}

// Shift_JIS names: テスト (3 characters, 6 bytes); ア is 83 41, ヂ is 83 61
// (its second byte is 'a'), ー is 81 5B (its second byte is '['), 表 is
// 95 5C (its second byte is the backslash).
INSTANTIATE_TEST_SUITE_P(
    Volume, NamePatternCases,
    ::testing::Values(
        PatternCase{"README.TXT", "README.TXT", true},
        PatternCase{"readme.txt", "README.TXT", true},
        PatternCase{"README.TXT", "README.TX", false}, PatternCase{"*.TXT", "NOTES.TXT", true},
        PatternCase{"*.TXT", "NOTES.DAT", false}, PatternCase{"*.TXT", "DOCS/README.TXT", true},
        PatternCase{"DOCS/*", "DOCS/SUB/A.TXT", true}, PatternCase{"?.TXT", "A.TXT", true},
        PatternCase{"?.TXT", "AB.TXT", false}, PatternCase{"*", "", true},
        PatternCase{"", "", true}, PatternCase{"", "A", false}, PatternCase{"*A*B*", "XAYBZ", true},
        PatternCase{"*A*B", "XAYBZ", false}, PatternCase{"**.*", "A.B", true},
        PatternCase{"[a-c]*", "BOOK", true}, PatternCase{"[!A-C]*", "BOOK", false},
        PatternCase{"[^A-C]*", "DISK", true}, PatternCase{"[]]", "]", true},
        PatternCase{"[AB", "[AB", true}, PatternCase{"[AB]", "[AB]", false},
        PatternCase{"\\*", "*", true}, PatternCase{"\\*", "A", false},
        PatternCase{"A-[0-9]", "A-7", true},
        PatternCase{"???.TXT", "\x83\x65\x83\x58\x83\x67.TXT", true},
        PatternCase{"??????.TXT", "\x83\x65\x83\x58\x83\x67.TXT", false},
        PatternCase{"\x83\x65*", "\x83\x65\x83\x58\x83\x67.TXT", true},
        PatternCase{"*\x83\x67.txt", "\x83\x65\x83\x58\x83\x67.TXT", true},
        PatternCase{"\x83\x41", "\x83\x61", false}, PatternCase{"\x83\x61", "\x83\x41", false},
        PatternCase{"\x81\x5B", "\x81\x5B", true}, PatternCase{"\x81\x5B*", "\x81\x5B\x41", true},
        PatternCase{"\x95\x5C*", "\x95\x5C.TXT", true}, PatternCase{"\x95\x5C", "\x95*", false},
        PatternCase{"[\x83\x65\x83\x58]X", "\x83\x58X", true},
        PatternCase{"[\x83\x65\x83\x58]X", "\x83X", false},
        PatternCase{"[\x83\x41-\x83\x45]", "\x83\x43", true},
        PatternCase{"?", "\xB1", true},  // a half-width kana is one byte
        PatternCase{"??", "\x83\x41", false},
        // A lead byte before a byte that cannot end a character is one of
        // its own: at the end of a directory's name it never takes the '/'
        // after it, so the names of a path are matched apart.
        PatternCase{"AB?/X.TXT", "AB\x81/X.TXT", true},
        PatternCase{"AB\x81/*", "AB\x81/X.TXT", true}, PatternCase{"*/X.TXT", "AB\x81/X.TXT", true},
        PatternCase{"?A",
                    "\x81\x7F"
                    "A",
                    false},
        PatternCase{"??A",
                    "\x81\x7F"
                    "A",
                    true}));

TEST(EntrySelection, RemembersWhichPatternsFoundAnEntry) {
  EntrySelection all;
  EXPECT_TRUE(all.takesEverything());
  EXPECT_TRUE(all.takes("ANY.TXT", false));

  EntrySelection some;
  some.add("*.TXT");
  some.add("DOCS");
  some.add("NONE");
  EXPECT_FALSE(some.takesEverything());
  EXPECT_TRUE(some.takes("A.TXT", false));
  EXPECT_FALSE(some.takes("A.DAT", false));
  EXPECT_TRUE(some.takes("A.DAT", true));
  EXPECT_TRUE(some.takes("docs", false));
  EXPECT_TRUE(some.found(0));
  EXPECT_TRUE(some.found(1));
  EXPECT_FALSE(some.found(2));
  EXPECT_EQ(some.pattern(2), "NONE");
}

// A name's first byte 0x05 stands for 0xE5, and the entry is written and
// shown as that: patterns match it so, in every name of a path.
TEST(EntrySelection, MatchesNamesAsTheyAreWritten) {
  EntrySelection kanji;
  kanji.add("\xE5\x41*");  // 蘂
  EXPECT_TRUE(
      kanji.takes("\x05\x41"
                  "BC.TXT",
                  false));
  EXPECT_FALSE(
      kanji.takes("\xE4\x41"
                  "BC.TXT",
                  false));
  EntrySelection inPath;
  inPath.add("\xE5\x41/\xE5\x41*");
  EXPECT_TRUE(
      inPath.takes("\x05\x41/\x05\x41"
                   "B",
                   false));
  EntrySelection raw;
  raw.add("\x05*");
  EXPECT_FALSE(
      raw.takes("\x05\x41"
                "BC.TXT",
                false));
}

// An exclusion leaves out what it matches and everything in a directory
// it matches, even where a pattern or a directory taken whole would take
// it; without patterns everything else is taken.
TEST(EntrySelection, ExclusionsLeaveOutPathsAndWhatDirectoriesHold) {
  struct Case {
    const char* path;
    bool inside;
    bool taken;
  };
  EntrySelection onlyOut;
  onlyOut.exclude("DOCS");
  onlyOut.exclude("*.BAK");
  EXPECT_FALSE(onlyOut.takesEverything());
  for (const Case& c : {Case{"README.TXT", false, true}, Case{"DOCS", false, false},
                        Case{"DOCS/A.TXT", false, false}, Case{"DOCS/SUB/B.TXT", true, false},
                        Case{"DOCSX/A.TXT", false, true}, Case{"OLD/A.BAK", false, false},
                        Case{"A.BAK/IN.TXT", false, false}, Case{"docs/a.txt", false, false}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(onlyOut.takes(c.path, c.inside), c.taken);
  }
  EntrySelection both;
  both.add("GAMES");
  both.add("*.TXT");
  both.exclude("GAMES/SAVE");
  for (const Case& c : {Case{"GAMES", false, true}, Case{"GAMES/RUN.EXE", true, true},
                        Case{"GAMES/SAVE", true, false}, Case{"GAMES/SAVE/1.DAT", true, false},
                        Case{"GAMES/SAVE/NOTE.TXT", true, false}, Case{"OTHER.EXE", false, false},
                        Case{"NOTE.TXT", false, true}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(both.takes(c.path, c.inside), c.taken);
  }
  // A pattern that matched only what was left out still found it.
  EXPECT_TRUE(both.found(0));
  EXPECT_TRUE(both.found(1));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
