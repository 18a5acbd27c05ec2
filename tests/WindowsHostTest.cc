// File names and times as a Windows build of dimcut gives them, run against
// dimcut.exe under Wine (DIMCUT_TEST_HOST=windows); elsewhere these tests
// are skipped. Wine shows a Windows file name to the Linux side in UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// A table of cases that only a Windows build can answer.
template <typename Case>
class WindowsOnly : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!testingWindowsHost()) GTEST_SKIP() << "needs dimcut.exe (DIMCUT_TEST_HOST=windows)";
  }
};

// An entry's base name and extension, and the file it must give: its name
// as the Linux side sees it, or none at all (`file` null).
struct NameCase {
  const char* what;
  std::string base;
  std::string ext;
  const char* file;
};

void PrintTo(const NameCase& k, std::ostream* os) { *os << k.what; }

class WindowsName : public WindowsOnly<NameCase> {};

// The entry is followed by an ordinary one, which must come out whatever
// became of the first.
TEST_P(WindowsName, GivesTheWindowsFile) {
  const NameCase& k = GetParam();
  Fat12Volume v;
  v.addFile(k.base, k.ext, toBytes("entry"));
  v.addFile("NEXT", "TXT", toBytes("next"));
  ExtractRun r = extractImage(buildImage({v.toDisk()}));

  std::map<std::string, Bytes> expected = {{"NEXT.TXT", toBytes("next")}};
  if (k.file != nullptr) {
    expected[k.file] = toBytes("entry");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
  } else {
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.run.err, hostLines(kWriteFailureText));
  }
  EXPECT_EQ(r.files, expected);
  // The listing keeps the entry's own bytes, whatever the file is called
  // (a newline in a name ends in CR LF, as every line of the listing does).
  std::string listed = hostLines(k.base);
  EXPECT_EQ(r.run.out.compare(0, listed.size(), listed), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Host, WindowsName,
    ::testing::Values(
        // Decoded before cleaning: the second byte 0x5C stays in its character.
        NameCase{"hyou_second_byte_5c", "\x95\x5c", "TXT", "\xe8\xa1\xa8.TXT"},
        NameCase{"so_second_byte_5c", "\x83\x5c\x83\x5c", "", "\xe3\x82\xbd\xe3\x82\xbd"},
        NameCase{"kanji", "\x93\xfa\x96\x7b\x8c\xea", "DOC",
                 "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.DOC"},
        NameCase{"half_width_katakana", "\xc3\xbd\xc4", "TXT",
                 "\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84.TXT"},
        NameCase{"katakana", "\x83\x65\x83\x58\x83\x67", "TXT",
                 "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT"},
        // A first byte 0x05 stands for 0xE5, the lead byte of the kanji 0xE5 0x41.
        NameCase{"first_byte_05",
                 "\x05"
                 "ABC",
                 "TXT",
                 "\xe8\x98\x82"
                 "BC.TXT"},
        // Characters Windows forbids in a name become '_'.
        NameCase{"backslash", "A\\B", "", "A_B"}, NameCase{"colon", "A:B", "TXT", "A_B.TXT"},
        NameCase{"every_other_forbidden", "A*B?C\"D<", ">|/", "A_B_C_D_.___"},
        NameCase{"control_characters", "\x01X\x1f", "T\x7f", "_X_.T_"},
        NameCase{"escape_sequence", "\x1b[2J", "TXT", "_[2J.TXT"},
        NameCase{"newline_and_del", "A\nB", "\x7f", "A_B._"},
        NameCase{"dots_and_slash", "..", "/X", "..._X"}, NameCase{"slash_alone", "/", "", "_"},
        // The system decodes 0x80 as U+0080, a C1 control like the others.
        NameCase{"c1_control", "A\x80Z", "", "A_Z"},
        // Bytes that start no CP932 character become '_' one by one; the
        // bytes after them keep their own meaning.
        NameCase{"lead_byte_before_the_point", "AB\x82", "TXT", "AB_.TXT"},
        NameCase{"lead_byte_at_the_end", "AB\x82", "", "AB_"},
        NameCase{"lone_lead_byte", "\x81", "BIN", "_.BIN"},
        NameCase{"unassigned_pair", "\x85@\x82\xa0", "", "_@\xe3\x81\x82"},
        // Windows drops trailing points; the name that remains counts, and
        // a name of points alone is none.
        NameCase{"trailing_point", "AB.", "", "AB"}, NameCase{"only_points", "...", "", nullptr},
        // Device names never open a device, with any extension and case.
        NameCase{"con", "CON", "", nullptr}, NameCase{"prn_with_extension", "PRN", "TXT", nullptr},
        NameCase{"aux_lower_case", "aux", "", nullptr},
        NameCase{"nul_mixed_case", "Nul", "DAT", nullptr},
        NameCase{"nul_trailing_points", "NUL..", "", nullptr},
        NameCase{"com1", "COM1", "", nullptr},
        NameCase{"com9_with_extension", "com9", "LOG", nullptr},
        NameCase{"lpt1", "LPT1", "", nullptr},
        NameCase{"lpt9_with_extension", "Lpt9", "X", nullptr},
        NameCase{"console_input", "CONIN$", "", nullptr},
        NameCase{"console_output", "conout$", "TXT", nullptr},
        // Names that only resemble devices are files.
        NameCase{"con_prefix", "CONFIG", "SYS", "CONFIG.SYS"},
        NameCase{"com_two_digits", "COM10", "", "COM10"},
        NameCase{"lpt_without_digit", "LPT", "TXT", "LPT.TXT"},
        NameCase{"nul_inside", "ANUL", "", "ANUL"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

// The entry's local date and time in a time zone, and the moment (seconds
// since 1970 UTC) the file must carry.
struct ZoneCase {
  const char* what;
  const char* zone;
  uint16_t date, time;
  std::time_t moment;
};

void PrintTo(const ZoneCase& k, std::ostream* os) { *os << k.what; }

class WindowsTime : public WindowsOnly<ZoneCase> {};

// The zone reaches dimcut.exe through TZ, which Wine turns into the
// Windows time zone.
TEST_P(WindowsTime, FileCarriesTheMomentTheLocalClockShowed) {
  const ZoneCase& k = GetParam();
  ScopedTimeZone zone(k.zone);
  Fat12Volume v;
  EntryLayout e;
  e.name = "DATED";
  e.date = k.date;
  e.time = k.time;
  e.size = 1;
  e.firstCluster = 2;
  v.setFat(2, 0xFFF);
  v.addEntry(e);
  ScratchDir cwd;
  ASSERT_EQ(runOnImage(buildImage({v.toDisk()}), cwd).status, 0);
  struct stat st;
  ASSERT_EQ(stat(cwd.file("DATED").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, k.moment);
}

constexpr uint16_t fatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t fatTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Host, WindowsTime,
    ::testing::Values(ZoneCase{"utc", "UTC", fatDate(2001, 2, 3), fatTime(4, 5, 58), 981173158},
                      ZoneCase{"tokyo", "Asia/Tokyo", fatDate(2001, 2, 3), fatTime(4, 5, 58),
                               981140758},
                      // One date on either side of daylight saving: a conversion that took
                      // today's offset for every date gets one of them wrong.
                      ZoneCase{"new_york_winter", "America/New_York", fatDate(2001, 2, 3),
                               fatTime(4, 5, 58), 981191158},
                      ZoneCase{"new_york_summer", "America/New_York", fatDate(2001, 7, 4),
                               fatTime(12, 0, 0), 994262400}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
