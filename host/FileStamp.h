// A directory entry's local date and time as the host stamps files and
// folders with it.
#ifndef DIMCUT_HOST_FILESTAMP_H_
#define DIMCUT_HOST_FILESTAMP_H_

#include <cstdint>

#include "host/OutputFile.h"

namespace dimcut {

// The host's stamp for the local time `time`: on POSIX hosts seconds since
// 1970-01-01 UTC, on Windows 100-nanosecond ticks since 1601-01-01 UTC (a
// FILETIME). A local time that occurs twice (when the clocks go back) is
// taken as its earlier instant; one that does not occur (when they go
// forward) as the offset before the change gives it. `time` is a real
// moment (FileTime); false where the host has no stamp for it.
bool hostStampOf(const FileTime& time, int64_t* stamp);

}  // namespace dimcut

#endif  // DIMCUT_HOST_FILESTAMP_H_
