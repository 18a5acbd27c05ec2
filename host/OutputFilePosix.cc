// POSIX hosts: files are written with plain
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

#include "host/FileCalls.h"
#include "host/FileStamp.h"
#include "host/OutputFile.h"
#include "host/PosixSupport.h"

namespace dimcut {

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
