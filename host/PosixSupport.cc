#include "host/PosixSupport.h"

#include <cerrno>
#include <cstring>

#include "host/SystemError.h"

namespace dimcut {

FileId fileIdOf(const struct stat& st) {
  FileId id;
  id.valid = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.file = static_cast<uint64_t>(st.st_ino);
  return id;
}

FileId fileIdOfDescriptor(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? fileIdOf(st) : FileId{};
}

bool convertText(iconv_t converter, const char* bytes, std::size_t length, std::string& out) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  // On the stack: a conversion must not fail for want of memory.
  char buffer[256];
  char* src = const_cast<char*>(bytes);
  std::size_t srcLeft = length;
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  const std::size_t kFailed = static_cast<std::size_t>(-1);
  // The second call ends a stateful character set in its initial shift.
  if (iconv(converter, &src, &srcLeft, &dst, &dstLeft) == kFailed ||
      iconv(converter, nullptr, nullptr, &dst, &dstLeft) == kFailed || srcLeft != 0) {
    return false;
  }
  out.assign(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

int lastSystemError() { return errno; }

bool isNameTaken(int code) { return code == EEXIST; }

std::string systemReason(int code) { return std::strerror(code); }

}  // namespace dimcut
