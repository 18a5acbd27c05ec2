// POSIX hosts: file names are UTF-8, files are written with plain
// descriptors so that a run of clusters costs one system call.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/OutputFile.h"

namespace dimcut {

namespace {

// Converts code page 932 bytes to UTF-8. Returns false, leaving `out`
// unchanged, where the bytes are not valid CP932 or no converter exists.
bool cp932ToUtf8(const std::string& in, std::string& out) {
  // One converter serves the whole run: opening one per file is costly.
  static iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);

  char buffer[64];  // 12 input bytes give at most 36 bytes of UTF-8
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  if (iconv(converter, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      srcLeft != 0) {
    return false;
  }
  out.assign(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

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

// The moment at which the local clock shows `local` (tm_isdst -1), as
// mktime gives it. mktime looks for a changed time zone file on every
// call, one file-system lookup per extracted file; localtime_r reads the
// zone once. So where the zone's offset from UTC is the same for a day on
// either side, which makes the answer unique, it is worked out with
// localtime_r; on the days when the offset changes, where a local time can
// be missing or doubled, mktime decides.
std::time_t localToSeconds(std::tm& local) {
  static const bool zoneRead = (tzset(), true);
  (void)zoneRead;
  std::time_t asUtc = static_cast<std::time_t>(
      daysSinceEpoch(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  std::tm probe;
  if (localtime_r(&asUtc, &probe) != nullptr) {
    long offset = probe.tm_gmtoff;
    std::time_t seconds = asUtc - offset;
    std::time_t dayBefore = seconds - 86400, dayAfter = seconds + 86400;
    std::tm before, after;
    if (localtime_r(&seconds, &probe) != nullptr && localtime_r(&dayBefore, &before) != nullptr &&
        localtime_r(&dayAfter, &after) != nullptr && probe.tm_gmtoff == offset &&
        before.tm_gmtoff == offset && after.tm_gmtoff == offset && probe.tm_year == local.tm_year &&
        probe.tm_mon == local.tm_mon && probe.tm_mday == local.tm_mday &&
        probe.tm_hour == local.tm_hour && probe.tm_min == local.tm_min &&
        probe.tm_sec == local.tm_sec) {
      return seconds;
    }
  }
  return std::mktime(&local);
}

}  // namespace

std::string hostFileName(const char* entryName) {
  std::string bytes(entryName);
  // A slash would make the name a path. In CP932 0x2F is never the second
  // byte of a double-byte character, so every one is a real slash.
  for (char& ch : bytes) {
    if (ch == '/') ch = '_';
  }
  bool ascii = true;
  for (char ch : bytes) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  std::string name = bytes;
  if (!ascii) cp932ToUtf8(bytes, name);
  if (name.empty() || name == "." || name == "..") return std::string();
  return name;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FileId fileIdOf(const char* path) {
  FileId id;
  struct stat st;
  if (path != nullptr && ::stat(path, &st) == 0) {
    id.valid = true;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.file = static_cast<uint64_t>(st.st_ino);
  }
  return id;
}

bool OutputFile::create(const char* entryName, const FileId& keep) {
  std::string name = hostFileName(entryName);
  if (name.empty()) return false;
  int fd;
  // Opened without truncation: whether the file may be emptied is decided
  // only once it is known not to be the image.
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  bool usable = ::fstat(fd, &st) == 0;
  if (usable && keep.valid) {
    usable = static_cast<uint64_t>(st.st_dev) != keep.device ||
             static_cast<uint64_t>(st.st_ino) != keep.file;
  }
  // A new file is empty already; an old one is emptied to be replaced.
  if (usable && st.st_size != 0) usable = ::ftruncate(fd, 0) == 0;
  if (!usable) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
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
  if (handle_ < 0 || !time.isValid()) return;
  std::tm local{};
  local.tm_year = time.year - 1900;
  local.tm_mon = time.month - 1;
  local.tm_mday = time.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;  // the entry records wall-clock time
  std::time_t seconds = localToSeconds(local);
  if (seconds == static_cast<std::time_t>(-1)) return;
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  futimens(static_cast<int>(handle_), times);
}

bool OutputFile::close() {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // A failed close still releases the descriptor; retrying could close a
  // descriptor opened meanwhile, so the result is taken as it is.
  return ::close(fd) == 0;
}

}  // namespace dimcut
