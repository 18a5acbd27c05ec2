// POSIX hosts: file names are UTF-8, files are written with plain
// descriptors so that a run of clusters costs one system call.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "host/Cp932.h"
#include "host/FileStamp.h"
#include "host/HostName.h"
#include "host/OutputFile.h"
#include "host/PosixSupport.h"
#include "host/Process.h"

namespace dimcut {

namespace {

// How often a name that vanishes or reappears under our hands is tried
// again before the entry counts as a file that cannot be created.
constexpr int kCreateAttempts = 8;

// Creates `path` as a new file; never opens anything that exists, and
// never follows a link.
int createNew(const std::string& path) {
  int fd;
  do {
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A name beside `name` for the new file that replaces it, unique to this
// process and call.
std::string temporaryNameFor(const std::string& name) {
  static unsigned serial = 0;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".dimcut-%ld-%u", static_cast<long>(getpid()), ++serial);
  return "." + name + suffix;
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

OutputFile::~OutputFile() {
  if (handle_ >= 0) finish();
}

bool OutputFile::create(OutputDirectory& directory, const char* entryName) {
  std::string name = hostFileName(entryName);
  if (name.empty()) return false;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = name;
    int fd = createNew(path);
    if (fd < 0 && errno != EEXIST) return false;
    if (fd < 0) {
      // Something holds the name. It may be replaced unless it is a
      // directory, a protected file (by itself or where a link leads), or
      // another entry's file from this run.
      struct stat held;
      if (::lstat(name.c_str(), &held) != 0) {
        if (errno == ENOENT) continue;  // gone meanwhile: try the name again
        return false;
      }
      if (S_ISDIR(held.st_mode)) return false;
      FileId heldId = fileIdOf(held);
      struct stat target;
      if (directory.isProtected(heldId) ||
          directory.claimedByAnotherEntry(name, heldId, entryName) ||
          (::stat(name.c_str(), &target) == 0 && directory.isProtected(fileIdOf(target)))) {
        return false;
      }
      for (int tries = 0; fd < 0 && tries < kCreateAttempts; ++tries) {
        path = temporaryNameFor(name);
        fd = createNew(path);
        if (fd < 0 && errno != EEXIST) return false;
      }
      if (fd < 0) return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return false;
    }
    handle_ = fd;
    path_ = path;
    finalName_ = path == name ? std::string() : name;
    FileId id = fileIdOf(st);
    // POSIX file systems compare names byte for byte.
    directory.claim(name, id, entryName);
    setFileInProgress(path_.c_str(), id);
    return true;
  }
  return false;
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
  int64_t seconds;
  if (handle_ < 0 || !hostStampOf(time, &seconds)) return;
  struct timespec times[2];
  times[0].tv_sec = static_cast<std::time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  futimens(static_cast<int>(handle_), times);
}

bool OutputFile::close() {
  if (handle_ < 0) return false;
  return finish();
}

bool OutputFile::finish() {
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  // Written to the end: an interrupt from here on leaves the file whole.
  if (finalName_.empty()) clearFileInProgress();
  // A failed close still releases the descriptor; retrying could close a
  // descriptor opened meanwhile, so the result is taken as it is.
  bool ok = ::close(fd) == 0;
  if (!finalName_.empty()) {
    // The replacement takes the name in one step: whatever held it (an old
    // file, a link, a FIFO) is gone only now, and a link's target is never
    // touched.
    if (::rename(path_.c_str(), finalName_.c_str()) != 0) {
      // The name became something that cannot be replaced (a directory)
      // meanwhile; the failure is reported, and no stray file is left.
      ::unlink(path_.c_str());
      ok = false;
    }
    clearFileInProgress();
  }
  return ok;
}

}  // namespace dimcut
