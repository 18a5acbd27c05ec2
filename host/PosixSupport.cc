#include "host/PosixSupport.h"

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

}  // namespace dimcut
