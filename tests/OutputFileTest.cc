#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "host/OutputFile.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

struct ZoneCase {
  const char* what;
  const char* zone;
  FileTime local;  // the entry's date and time
  FileTime utc;    // the moment the file must get
};

void PrintTo(const ZoneCase& k, std::ostream* os) { *os << k.what; }

std::time_t secondsOf(const FileTime& utc) {
  std::tm t{};
  t.tm_year = utc.year - 1900;
  t.tm_mon = utc.month - 1;
  t.tm_mday = utc.day;
  t.tm_hour = utc.hour;
  t.tm_min = utc.minute;
  t.tm_sec = utc.second;
  return timegm(&t);
}

// Writes files in a directory of the test's own.
class InScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(oldDir_), 0); }

  // The modification time a file dated `local` gets.
  std::time_t dated(const char* name, const FileTime& local) {
    OutputFile out;
    EXPECT_TRUE(out.create(directory_, name, name));
    out.setModifiedTime(local);
    EXPECT_EQ(out.close(), CloseResult::kClosed);
    struct stat st;
    EXPECT_EQ(stat(name, &st), 0);
    return st.st_mtime;
  }

  ScratchDir dir_;
  FileClaims directory_;
  char oldDir_[4096];
};

// Entry times in zones with and without daylight saving, on ordinary days
// and on the days the clocks change, where a local time is missing
// (spring: the offset before the change counts) or occurs twice (autumn:
// the earlier instant counts).
class ModifiedTime : public InScratchDirectory, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(ModifiedTime, IsTheMomentTheLocalClockShowed) {
  const ZoneCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  EXPECT_EQ(dated("DATED", c.local), secondsOf(c.utc));
}

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

INSTANTIATE_TEST_SUITE_P(
    Zones, ModifiedTime,
    ::testing::Values(
        ZoneCase{"utc", "UTC0", {2001, 2, 3, 4, 5, 58}, {2001, 2, 3, 4, 5, 58}},
        ZoneCase{"first_fat_day", "JST-9", {1980, 1, 1, 0, 0, 0}, {1979, 12, 31, 15, 0, 0}},
        ZoneCase{"last_fat_day", "JST-9", {2107, 12, 31, 23, 59, 58}, {2107, 12, 31, 14, 59, 58}},
        // 2100 is no leap year: the days after its February count one fewer.
        ZoneCase{"year_2100", "UTC0", {2100, 6, 1, 12, 0, 0}, {2100, 6, 1, 12, 0, 0}},
        ZoneCase{"winter", kBerlin, {2001, 1, 15, 12, 0, 0}, {2001, 1, 15, 11, 0, 0}},
        ZoneCase{"summer", kBerlin, {2001, 7, 15, 12, 0, 0}, {2001, 7, 15, 10, 0, 0}},
        ZoneCase{
            "day_before_spring_change", kBerlin, {2001, 3, 24, 2, 30, 0}, {2001, 3, 24, 1, 30, 0}},
        ZoneCase{"just_before_spring_change",
                 kBerlin,
                 {2001, 3, 25, 1, 59, 58},
                 {2001, 3, 25, 0, 59, 58}},
        ZoneCase{"missing_hour", kBerlin, {2001, 3, 25, 2, 30, 0}, {2001, 3, 25, 1, 30, 0}},
        ZoneCase{
            "just_after_spring_change", kBerlin, {2001, 3, 25, 3, 0, 0}, {2001, 3, 25, 1, 0, 0}},
        ZoneCase{"hour_twice", kBerlin, {2001, 10, 28, 2, 30, 0}, {2001, 10, 28, 0, 30, 0}},
        ZoneCase{"after_hour_twice", kBerlin, {2001, 10, 28, 3, 0, 0}, {2001, 10, 28, 2, 0, 0}},
        ZoneCase{
            "day_after_autumn_change", kBerlin, {2001, 10, 29, 2, 30, 0}, {2001, 10, 29, 1, 30, 0}},
        // The zone's rule changes the clocks on the second Sunday of March
        // and the first Sunday of November.
        ZoneCase{
            "missing_hour_new_york", kNewYork, {1999, 3, 14, 2, 30, 0}, {1999, 3, 14, 7, 30, 0}},
        ZoneCase{"hour_twice_new_york", kNewYork, {1999, 11, 7, 1, 30, 0}, {1999, 11, 7, 5, 30, 0}},
        ZoneCase{
            "new_year_new_york", kNewYork, {1999, 12, 31, 23, 59, 58}, {2000, 1, 1, 4, 59, 58}}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.what); });

// The C library's own conversion of a doubled hour depends on the times it
// converted before; the file's time must not.
TEST_F(InScratchDirectory, DoubledHourDoesNotDependOnEarlierFiles) {
  ScopedTimeZone zone(kBerlin);
  const FileTime doubled{2001, 10, 28, 2, 30, 0};
  for (const FileTime& before : {FileTime{2001, 7, 1, 12, 0, 0}, FileTime{2001, 12, 1, 12, 0, 0}}) {
    dated("BEFORE", before);
    EXPECT_EQ(dated("DOUBLED", doubled), secondsOf({2001, 10, 28, 0, 30, 0}));
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
