// POSIX hosts: every folder stays open as a descriptor while the run is
// inside it, and fchdir moves between them, so no path is ever looked up
// again and the depth of the tree is no limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/FileStamp.h"
#include "host/PosixSupport.h"
#include "host/WorkingFolder.h"

namespace dimcut {

namespace {

// Folders are opened only to move into them; O_PATH needs no right to
// read the folder where the host has it.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

int openFolder(int at, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(at, name, flags | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string reasonOf(int error) { return std::strerror(error); }

}  // namespace

WorkingFolder::~WorkingFolder() {
  while (!entered_.empty()) leave(nullptr);
  if (start_ >= 0) {
    if (::fchdir(static_cast<int>(start_)) != 0) {
      // Nowhere else to go back to; the run is over either way.
    }
    ::close(static_cast<int>(start_));
  }
  if (target_ >= 0) ::close(static_cast<int>(target_));
}

bool WorkingFolder::rememberStart(std::string* reason) {
  if (start_ < 0) start_ = openFolder(AT_FDCWD, ".", kFolderAccess);
  if (start_ < 0) *reason = reasonOf(errno);
  return start_ >= 0;
}

bool WorkingFolder::open(const char* path, std::string* reason) {
  int fd = openFolder(AT_FDCWD, path, kFolderAccess);
  if (fd < 0) {
    *reason = reasonOf(errno);
    return false;
  }
  if (!rememberStart(reason)) {
    ::close(fd);
    return false;
  }
  if (::fchdir(fd) != 0) {
    *reason = reasonOf(errno);
    ::close(fd);
    return false;
  }
  target_ = fd;
  return true;
}

bool WorkingFolder::enterFolderNamed(const std::string& name, const char* entryName,
                                     FileClaims& claims, std::string* reason) {
  if (::mkdir(name.c_str(), 0777) != 0 && errno != EEXIST) {
    *reason = reasonOf(errno);
    return false;
  }
  // Whatever holds the name now must be a real folder: a link is not
  // followed (O_NOFOLLOW), a file is not a folder (O_DIRECTORY). It is
  // opened for reading, so that it can be given its date on the way out.
  int fd = openFolder(AT_FDCWD, name.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    *reason = reasonOf(errno);
    return false;
  }
  FileId id = fileIdOfDescriptor(fd);
  if (heldByAnotherEntry(claims, name, id, entryName)) {
    *reason = "the folder is another directory's";
    ::close(fd);
    return false;
  }
  claims.claim(id, name, entryName);
  if (::fchdir(fd) != 0) {
    *reason = reasonOf(errno);
    ::close(fd);
    return false;
  }
  entered_.push_back(fd);
  return true;
}

void WorkingFolder::leave(const FileTime* time) {
  if (entered_.empty()) return;
  int fd = static_cast<int>(entered_.back());
  entered_.pop_back();
  int64_t seconds;
  if (time != nullptr && hostStampOf(*time, &seconds)) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(fd, times);
  }
  ::close(fd);
  intptr_t back = !entered_.empty() ? entered_.back() : target_ >= 0 ? target_ : start_;
  if (::fchdir(static_cast<int>(back)) != 0) {
    // The folder entered from is still open, so this cannot fail short of
    // the host taking it away; the files after it are then refused.
  }
}

}  // namespace dimcut
