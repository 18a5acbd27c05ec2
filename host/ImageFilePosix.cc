// POSIX hosts: the image is read where it lies when it can be seeked in
// and stands at its start; any other stream is copied into an unnamed
// temporary file first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/ImageFile.h"
#include "host/PosixSupport.h"

namespace dimcut {

namespace {

// A file in the temporary directory that has no name, so that it
// disappears with the run however the run ends; -1 where none can be made.
int makeTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = open(dir, O_RDWR | O_TMPFILE | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // Without O_TMPFILE the file is named for an instant and unlinked at once.
  std::string pattern = std::string(dir) + "/dimcut-image-XXXXXX";
  fd = mkstemp(&pattern[0]);
  if (fd >= 0) {
    unlink(pattern.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return fd;
}

bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies what `source` delivers until its end, at most kMaxImageBytes, into
// a temporary file, and returns that file positioned at its start; -1 when
// reading or writing fails.
int copyToTemporaryFile(int source) {
  int copy = makeTemporaryFile();
  if (copy < 0) return -1;
  static char buffer[64 * 1024];
  int64_t total = 0;
  while (total < kMaxImageBytes) {
    int64_t room = kMaxImageBytes - total;
    std::size_t want =
        room < static_cast<int64_t>(sizeof buffer) ? static_cast<std::size_t>(room) : sizeof buffer;
    ssize_t n = read(source, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !writeAll(copy, buffer, static_cast<std::size_t>(n)))) {
      close(copy);
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  if (lseek(copy, 0, SEEK_SET) != 0) {
    close(copy);
    return -1;
  }
  return copy;
}

}  // namespace

std::FILE* openImageFile(const char* argument, const ProcessState& process, FileId* id,
                         FileId* sourceId) {
  *id = FileId{};
  if (sourceId != nullptr) *sourceId = FileId{};
  int fd;
  if (std::strcmp(argument, "-") == 0) {
    // Standard input that was closed at start holds no image.
    if (process.inputWasClosed) return nullptr;
    fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  } else {
    do {
      fd = open(argument, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return nullptr;

  struct stat st;
  off_t position = lseek(fd, 0, SEEK_CUR);
  bool seekable = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ||
                                          S_ISBLK(st.st_mode) || position != -1);
  // Standard input may be a file that the caller has read partly: the image
  // is what follows, as for a pipe, so it is copied from where it stands.
  if (!seekable || position > 0) {
    if (sourceId != nullptr) *sourceId = fileIdOfDescriptor(fd);
    int copy = copyToTemporaryFile(fd);
    close(fd);
    if (copy < 0) return nullptr;
    fd = copy;
  }
  *id = fileIdOfDescriptor(fd);
  std::FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

}  // namespace dimcut
