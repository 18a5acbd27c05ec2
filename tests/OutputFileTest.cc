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
  FileTime time;
};

// Entry times in zones with and without daylight saving, on ordinary days
// and on the days the clocks change, where a local time is missing
// (spring) or occurs twice (autumn). The file's time must be the moment
// mktime gives for the same local time.
class ModifiedTime : public ::testing::TestWithParam<ZoneCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(oldDir_), 0); }

  ScratchDir dir_;
  char oldDir_[4096];
};

TEST_P(ModifiedTime, IsTheMomentTheLocalClockShowed) {
  const ZoneCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  OutputFile out;
  ASSERT_TRUE(out.create("DATED"));
  out.setModifiedTime(c.time);
  ASSERT_TRUE(out.close());

  std::tm local{};
  local.tm_year = c.time.year - 1900;
  local.tm_mon = c.time.month - 1;
  local.tm_mday = c.time.day;
  local.tm_hour = c.time.hour;
  local.tm_min = c.time.minute;
  local.tm_sec = c.time.second;
  local.tm_isdst = -1;
  std::time_t expected = std::mktime(&local);
  struct stat st;
  ASSERT_EQ(stat("DATED", &st), 0);
  EXPECT_EQ(st.st_mtime, expected);
}

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

INSTANTIATE_TEST_SUITE_P(
    Zones, ModifiedTime,
    ::testing::Values(ZoneCase{"utc", "UTC0", {2001, 2, 3, 4, 5, 58}},
                      ZoneCase{"first_fat_day", "JST-9", {1980, 1, 1, 0, 0, 0}},
                      ZoneCase{"last_fat_day", "JST-9", {2107, 12, 31, 23, 59, 58}},
                      ZoneCase{"winter", kBerlin, {2001, 1, 15, 12, 0, 0}},
                      ZoneCase{"summer", kBerlin, {2001, 7, 15, 12, 0, 0}},
                      ZoneCase{"day_before_spring_change", kBerlin, {2001, 3, 24, 2, 30, 0}},
                      ZoneCase{"just_before_spring_change", kBerlin, {2001, 3, 25, 1, 59, 58}},
                      ZoneCase{"missing_hour", kBerlin, {2001, 3, 25, 2, 30, 0}},
                      ZoneCase{"just_after_spring_change", kBerlin, {2001, 3, 25, 3, 0, 0}},
                      ZoneCase{"hour_twice", kBerlin, {2001, 10, 28, 2, 30, 0}},
                      ZoneCase{"day_after_autumn_change", kBerlin, {2001, 10, 29, 2, 30, 0}},
                      ZoneCase{"missing_hour_new_york", kNewYork, {1999, 4, 4, 2, 30, 0}},
                      ZoneCase{"hour_twice_new_york", kNewYork, {1999, 10, 31, 1, 30, 0}},
                      ZoneCase{"new_year_new_york", kNewYork, {1999, 12, 31, 23, 59, 58}}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
