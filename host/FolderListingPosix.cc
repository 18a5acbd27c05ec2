/*
 * Answers path questions with stat calls and lists a folder through a directory stream, whose
 * descriptor also serves fstatat, so names resolve in the folder that was opened.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/FolderListing.h"

namespace dimcut {

bool isFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const char* path) {
  struct stat st;
  // lstat lets a dangling link count as present.
  return lstat(path, &st) == 0;
}

bool listFolder(const std::string& path, std::vector<FolderItem>* items, int* error) {
  items->clear();
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  DIR* folder = fdopendir(fd);
  if (folder == nullptr) {
    *error = errno;
    // After a failed fdopendir the descriptor is still ours to close.
    close(fd);
    return false;
  }
  for (;;) {
    // A null from readdir means the end or an error; only errno tells which.
    errno = 0;
    struct dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The kind as the folder itself holds it, never through a link.
    struct stat st;
    FolderItem::Kind kind = FolderItem::Kind::kOther;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) kind = FolderItem::Kind::kFile;
      if (S_ISDIR(st.st_mode)) kind = FolderItem::Kind::kFolder;
    }
    items->push_back(FolderItem{name, kind});
  }
  // Read before closedir, which may change errno.
  int readError = errno;
  closedir(folder);
  if (readError != 0) {
    *error = readError;
    return false;
  }
  return true;
}

}  // namespace dimcut
