/*
 * Checks how DirectoryEntry::decode turns the 32 raw bytes of a FAT directory entry into a name,
 * date, time, first cluster and size, and which dates and times the entry then accepts as real.
 * Names run through a table of raw and expected strings, while two single tests cover a NUL in the
 * name and the numeric fields. The validity test bypasses decode and sets the fields itself, as
 * some of its values can't be stored in an entry. The tests share no state, so their order doesn't
 * matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "volume/DirectoryEntry.h"

namespace dimcut {
namespace {

// The raw string must have at least 11 characters, padded with spaces, because the test copies 11
// bytes whatever its length.
struct NameCase {
  const char* raw;  // 11 bytes: base name and extension
  const char* expected;
};

void PrintTo(const NameCase& k, std::ostream* os) { *os << '"' << k.expected << '"'; }

class EntryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryName, IsBuiltFromBaseNameAndExtension) {
  unsigned char entry[32] = {};
  std::memcpy(entry, GetParam().raw, 11);
  EXPECT_STREQ(DirectoryEntry::decode(entry).name, GetParam().expected);
}

// Byte 8 is the first of the extension: in "FILE     XY" it is a space, so X and Y are dropped,
// while "FILE    X Y" keeps the X and stops at the space after it. The literal with \x05 is split
// because a hex escape takes in the hex digits that follow, and A, B and C are such digits.
INSTANTIATE_TEST_SUITE_P(
    DirectoryEntry, EntryName,
    ::testing::Values(NameCase{"README  TXT", "README.TXT"},
                      NameCase{"ABCDEFGHIJK", "ABCDEFGH.IJK"},
                      NameCase{"AB CD   TXT", "AB.TXT"},  // a space ends the base name
                      NameCase{"FILE     XY", "FILE"},    // only byte 8 decides on the point
                      NameCase{"FILE    X Y", "FILE.X"},  //
                      NameCase{"DOCS       ", "DOCS"},    //
                      NameCase{"\x05"
                               "ABC    TXT",
                               "\x05"
                               "ABC.TXT"},  // 0x05 is kept
                      NameCase{"\xc3\xbd\xc4     TXT", "\xc3\xbd\xc4.TXT"},
                      NameCase{"        TXT", ".TXT"}));

TEST(DirectoryEntry, NulInsideTheNameEndsIt) {
  // The extension is present at bytes 8 to 10, yet neither it nor the point shows in the result.
  // With spaces in place of the NULs the name would be AB.TXT.
  unsigned char entry[32] = {'A', 'B', 0, 0, 0, 0, 0, 0, 'T', 'X', 'T'};
  EXPECT_STREQ(DirectoryEntry::decode(entry).name, "AB");
}

TEST(DirectoryEntry, DecodesFieldsWithoutRangeChecks) {
  unsigned char entry[32] = {};
  std::memcpy(entry, "README  TXT", 11);
  entry[11] = 0x21;
  // Low byte first. 0x8A5D splits into 10001 (17), 010010 (18) and 11101 (29), and the seconds
  // count in steps of two, giving 58.
  entry[22] = 0x5D;  // time 0x8A5D: 17:18:58 (seconds field 29)
  entry[23] = 0x8A;
  entry[24] = 0x00;  // date 0x0000: 1980/00/00
  entry[25] = 0x00;
  entry[26] = 0x34;
  entry[27] = 0x12;
  // The four bytes FE FF FF FF read as a signed 32-bit number give -2; decode passes it on as it
  // is.
  entry[28] = 0xFE;  // size -2
  std::memset(entry + 29, 0xFF, 3);
  DirectoryEntry e = DirectoryEntry::decode(entry);
  EXPECT_EQ(e.attributes, 0x21u);
  EXPECT_EQ(e.hour, 17);
  EXPECT_EQ(e.minute, 18);
  EXPECT_EQ(e.second, 58);
  EXPECT_EQ(e.year, 1980);
  EXPECT_EQ(e.month, 0);
  EXPECT_EQ(e.day, 0);
  EXPECT_EQ(e.firstCluster, 0x1234u);
  EXPECT_EQ(e.size, -2);
}

// The one rule of a real date and time, which the test reports, the JSON
// listing flags and the files are dated by: each bound from both sides,
// the last day of every month and the day after it, the leap rules of 4,
// 100 and 400 years, and the clock's ends.
TEST(DirectoryEntry, TellsRealDatesAndTimes) {
  // A stored time can yield 62 seconds (31 times 2), but not 59, 60 with an odd neighbour, or -1;
  // those rows test the bounds themselves.
  const struct {
    int year, month, day, hour, minute, second;
    bool valid;
  } kCases[] = {
      {1995, 4, 2, 12, 0, 0, true},   {2000, 2, 29, 23, 59, 58, true},
      {1999, 2, 29, 0, 0, 0, false},  {1980, 0, 0, 0, 0, 0, false},
      {1995, 4, 31, 0, 0, 0, false},  {1995, 13, 1, 0, 0, 0, false},
      {1995, 4, 2, 24, 0, 0, false},  {1995, 4, 2, 12, 60, 0, false},
      {1995, 4, 2, 12, 0, 62, false}, {1995, 1, 31, 0, 0, 0, true},
      {1995, 1, 32, 0, 0, 0, false},  {1995, 2, 28, 0, 0, 0, true},
      {2000, 2, 30, 0, 0, 0, false},  {1995, 3, 31, 0, 0, 0, true},
      {1995, 3, 32, 0, 0, 0, false},  {1995, 4, 30, 0, 0, 0, true},
      {1995, 5, 31, 0, 0, 0, true},   {1995, 5, 32, 0, 0, 0, false},
      {1995, 6, 30, 0, 0, 0, true},   {1995, 6, 31, 0, 0, 0, false},
      {1995, 7, 31, 0, 0, 0, true},   {1995, 7, 32, 0, 0, 0, false},
      {1995, 8, 31, 0, 0, 0, true},   {1995, 8, 32, 0, 0, 0, false},
      {1995, 9, 30, 0, 0, 0, true},   {1995, 9, 31, 0, 0, 0, false},
      {1995, 10, 31, 0, 0, 0, true},  {1995, 10, 32, 0, 0, 0, false},
      {1995, 11, 30, 0, 0, 0, true},  {1995, 11, 31, 0, 0, 0, false},
      {1995, 12, 31, 0, 0, 0, true},  {1995, 12, 32, 0, 0, 0, false},
      {1995, 1, 1, 0, 0, 0, true},    {1995, 1, 0, 0, 0, 0, false},
      {1995, 12, 1, 0, 0, 0, true},   {2020, 2, 29, 0, 0, 0, true},
      {2100, 2, 29, 0, 0, 0, false},  {1996, 2, 29, 0, 0, 0, true},
      {1995, 0, 1, 0, 0, 0, false},   {1995, 4, 2, 23, 59, 59, true},
      {1995, 4, 2, 12, 0, 60, false}, {1995, 4, 2, -1, 0, 0, false},
      {1995, 4, 2, 0, -1, 0, false},  {1995, 4, 2, 0, 0, -1, false},
  };
  for (const auto& k : kCases) {
    DirectoryEntry e{};
    e.year = k.year;
    e.month = k.month;
    e.day = k.day;
    e.hour = k.hour;
    e.minute = k.minute;
    e.second = k.second;
    // One flag covers date and time together, so a false row breaks just one of the two to show
    // which bound refused it. The row's values are printed because a failure in the loop gives the
    // same source line for each row.
    EXPECT_EQ(e.hasValidDate() && e.hasValidTime(), k.valid)
        << k.year << "-" << k.month << "-" << k.day << " " << k.hour << ":" << k.minute << ":"
        << k.second;
  }
}

}  // namespace
}  // namespace dimcut
