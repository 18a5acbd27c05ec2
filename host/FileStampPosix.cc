#include <time.h>

#include <ctime>
#include <limits>

#include "host/FileStamp.h"

namespace dimcut {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar.
int64_t daysSinceEpoch(int year, int month, int day) {
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

bool shows(std::time_t moment, const FileTime& t) {
  std::tm local;
  return localtime_r(&moment, &local) != nullptr && local.tm_year == t.year - 1900 &&
         local.tm_mon == t.month - 1 && local.tm_mday == t.day && local.tm_hour == t.hour &&
         local.tm_min == t.minute && local.tm_sec == t.second;
}

// The moment at which the local clock shows `t`. The zone's offsets from
// UTC a day before and a day after bracket any change of the clocks near
// it. Where they agree, that offset gives the answer. Where they differ,
// each gives a candidate moment, and those at which the zone really shows
// `t` are the answers: one, or two in the hour when the clocks go back
// (the earlier is taken); where neither does, `t` lies in the hour skipped
// when they go forward, and the offset before the change is taken. The
// answer depends on nothing but the zone and `t`. mktime is not used: it
// looks for a changed zone file on every call, and in a doubled hour its
// answer depends on what it was asked before.
bool localToSeconds(const FileTime& t, std::time_t* seconds) {
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  int64_t asUtc =
      daysSinceEpoch(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // A date beyond a 32-bit clock has no moment there.
  if (asUtc - 2 * 86400 < std::numeric_limits<std::time_t>::min() ||
      asUtc + 2 * 86400 > std::numeric_limits<std::time_t>::max()) {
    return false;
  }
  long offsets[2];
  const int64_t probes[2] = {asUtc - 86400, asUtc + 86400};
  for (int i = 0; i < 2; ++i) {
    std::time_t probe = static_cast<std::time_t>(probes[i]);
    std::tm local;
    if (localtime_r(&probe, &local) == nullptr) return false;
    offsets[i] = local.tm_gmtoff;
  }
  std::time_t before = static_cast<std::time_t>(asUtc - offsets[0]);
  std::time_t after = static_cast<std::time_t>(asUtc - offsets[1]);
  if (offsets[0] == offsets[1] || (shows(before, t) && (before < after || !shows(after, t)))) {
    *seconds = before;
  } else {
    *seconds = shows(after, t) ? after : before;
  }
  return true;
}

}  // namespace

bool hostStampOf(const FileTime& time, int64_t* stamp) {
  std::time_t seconds;
  if (!localToSeconds(time, &seconds)) return false;
  *stamp = static_cast<int64_t>(seconds);
  return true;
}

}  // namespace dimcut
