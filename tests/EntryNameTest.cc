// The names an entry's bytes give, worked out in-process: the file name on
// each kind of target and the display form, for every case of the shared
// table (the command and the page are held to the same table elsewhere).
#include <gtest/gtest.h>

#include <string>

#include "extract/EntryName.h"
#include "tests/support/NameTable.h"

namespace dimcut {
namespace testing {
namespace {

TEST(EntryName, GivesTheTablesFileNamesAndDisplayForm) {
  std::vector<NameCase> cases = readNameTable();
  ASSERT_GT(cases.size(), 30u) << "the name table could not be read";
  for (const NameCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(fileName(k.bytes.c_str(), FileNameRules::kPosix), k.posix);
    EXPECT_EQ(fileName(k.bytes.c_str(), FileNameRules::kWindows), k.windows);
    EXPECT_EQ(fileName(k.bytes.c_str(), FileNameRules::kArchive), k.archive);
    EXPECT_EQ(displayName(k.bytes.c_str()), k.shown);
  }
}

// A path's names are shown one by one: the meaning of a first byte 0x05
// holds for each, and a broken character never takes the '/' after it.
TEST(EntryName, ShowsAPathNameByName) {
  EXPECT_EQ(displayPath("\x05"
                        "A/\x05"
                        "A"),
            "\xe8\x98\x82/\xe8\x98\x82");
  EXPECT_EQ(displayPath("\x81/B"), "\xef\xbf\xbd/B");
  EXPECT_EQ(displayPath("DOCS/README.TXT"), "DOCS/README.TXT");
  // Other text, such as a disk's name, knows no 0x05 rule.
  EXPECT_EQ(displayText("\x05"
                        "A",
                        2),
            "?A");
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
