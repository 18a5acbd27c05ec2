#include "host/FileStamp.h"
#include "host/WindowsSupport.h"

namespace dimcut {

bool hostStampOf(const FileTime& time, int64_t* ticks) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(time.year);
  local.wMonth = static_cast<WORD>(time.month);
  local.wDay = static_cast<WORD>(time.day);
  local.wHour = static_cast<WORD>(time.hour);
  local.wMinute = static_cast<WORD>(time.minute);
  local.wSecond = static_cast<WORD>(time.second);
  // The entry records wall-clock time; the file system keeps UTC. The time
  // zone's rules for that date decide whether daylight saving applied.
  SYSTEMTIME utc;
  FILETIME stamp;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &stamp)) {
    return false;
  }
  // In the hour when the clocks go back the local time occurs twice; the
  // earlier instant, one daylight-saving shift before, is taken where the
  // zone shows the same local time then too.
  TIME_ZONE_INFORMATION zone;
  if (GetTimeZoneInformationForYear(local.wYear, nullptr, &zone) &&
      zone.StandardBias > zone.DaylightBias) {
    ULARGE_INTEGER moment;
    moment.LowPart = stamp.dwLowDateTime;
    moment.HighPart = stamp.dwHighDateTime;
    const ULONGLONG kTicksPerMinute = 60ULL * 10000000ULL;
    moment.QuadPart -=
        static_cast<ULONGLONG>(zone.StandardBias - zone.DaylightBias) * kTicksPerMinute;
    FILETIME earlier;
    earlier.dwLowDateTime = moment.LowPart;
    earlier.dwHighDateTime = moment.HighPart;
    SYSTEMTIME earlierUtc, shown;
    if (FileTimeToSystemTime(&earlier, &earlierUtc) &&
        SystemTimeToTzSpecificLocalTime(nullptr, &earlierUtc, &shown) &&
        shown.wYear == local.wYear && shown.wMonth == local.wMonth && shown.wDay == local.wDay &&
        shown.wHour == local.wHour && shown.wMinute == local.wMinute &&
        shown.wSecond == local.wSecond) {
      stamp = earlier;
    }
  }
  *ticks =
      static_cast<int64_t>(static_cast<uint64_t>(stamp.dwHighDateTime) << 32 | stamp.dwLowDateTime);
  return true;
}

}  // namespace dimcut
