#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "volume/EntrySelection.h"
#include "volume/NamePattern.h"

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
        PatternCase{"??", "\x83\x41", false}));

TEST(EntrySelection, RemembersWhichPatternsFoundAnEntry) {
  EntrySelection all;
  EXPECT_TRUE(all.takesEverything());
  EXPECT_TRUE(all.takes("ANY.TXT"));

  EntrySelection some;
  some.add("*.TXT");
  some.add("DOCS");
  some.add("NONE");
  EXPECT_FALSE(some.takesEverything());
  EXPECT_TRUE(some.takes("A.TXT"));
  EXPECT_FALSE(some.takes("A.DAT"));
  EXPECT_TRUE(some.takes("docs"));
  EXPECT_TRUE(some.found(0));
  EXPECT_TRUE(some.found(1));
  EXPECT_FALSE(some.found(2));
  EXPECT_EQ(some.pattern(2), "NONE");
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
