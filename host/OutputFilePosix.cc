// POSIX hosts: file names are UTF-8, files are written with plain
// descriptors so that a run of clusters costs one system call.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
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

bool OutputFile::create(const char* entryName) {
  std::string name = hostFileName(entryName);
  if (name.empty()) return false;
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool OutputFile::write(const unsigned char* data, std::size_t length) {
  if (handle_ < 0) return false;
  while (length > 0) {
    ssize_t written = ::write(static_cast<int>(handle_), data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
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
  std::time_t seconds = std::mktime(&local);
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
