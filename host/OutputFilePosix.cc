// POSIX hosts: file names are UTF-8, files are written with plain
// descriptors so that a run of clusters costs one system call.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "host/Cp932.h"
#include "host/FileCalls.h"
#include "host/HostName.h"
#include "host/OutputFile.h"
#include "host/PosixSupport.h"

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

std::string hostFileName(const char* entryName) {
  std::string bytes = hostNameBytes(entryName);
  // A slash would make the name a path. In CP932 0x2F is never the second
  // byte of a double-byte character, so every one is a real slash.
  for (char& ch : bytes) {
    if (ch == '/') ch = '_';
  }
  bool ascii = true;
  for (char ch : bytes) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  std::string name = bytes;
  if (!ascii) cp932ToUtf8(bytes.data(), bytes.size(), name);
  if (name.empty() || name == "." || name == "..") return std::string();
  return name;
}

bool OutputFile::write(const unsigned char* data, std::size_t length, std::size_t* written) {
  std::size_t taken = 0;
  bool ok = handle_ >= 0;
  while (ok && taken < length) {
    ssize_t n = ::write(static_cast<int>(handle_), data + taken, length - taken);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      taken += static_cast<std::size_t>(n);
    }
  }
  if (written != nullptr) *written = taken;
  return ok;
}

void OutputFile::setModifiedTime(const FileTime& time) {
  std::time_t seconds;
  if (handle_ < 0 || !time.isValid() || !localToSeconds(time, &seconds)) return;
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  futimens(static_cast<int>(handle_), times);
}

namespace filecalls {

Created createNew(const std::string& path, intptr_t* handle, FileId* id) {
  int fd;
  do {
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? Created::kNameHeld : Created::kRefused;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return Created::kRefused;
  }
  *handle = fd;
  *id = fileIdOf(st);
  return Created::kCreated;
}

Holder inspect(const std::string& name, FileId* self, FileId* target) {
  struct stat held;
  if (::lstat(name.c_str(), &held) != 0) return errno == ENOENT ? Holder::kGone : Holder::kUnknown;
  *self = fileIdOf(held);
  struct stat reached;
  *target = ::stat(name.c_str(), &reached) == 0 ? fileIdOf(reached) : FileId{};
  // rename() replaces a link to a directory like any other link.
  return S_ISDIR(held.st_mode) ? Holder::kDirectory : Holder::kOther;
}

bool listsExactly(const std::string& name) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return false;
  bool found = false;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (name == entry->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool removeDirectoryLink(const std::string&) { return false; }

bool closeHandle(intptr_t handle) {
  // A failed close still releases the descriptor; retrying could close a
  // descriptor opened meanwhile, so the result is taken as it is.
  return ::close(static_cast<int>(handle)) == 0;
}

bool moveOver(const std::string& from, const std::string& to) {
  // One step: whatever held the name (an old file, a link, a FIFO) is gone
  // only now, and a link's target is never touched.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

}  // namespace filecalls

}  // namespace dimcut
