// What a folder holds, for a run that walks folders for images: the names
// in it (host names: bytes on POSIX hosts, UTF-8 on Windows) and what each
// is. A link is reported as a link and never followed, so a walk cannot
// leave the tree it was given or go round in a circle.
#ifndef DIMCUT_HOST_FOLDERLISTING_H_
#define DIMCUT_HOST_FOLDERLISTING_H_

#include <string>
#include <vector>

namespace dimcut {

struct FolderItem {
  enum class Kind { kFile, kFolder, kOther };  // kOther: a link, a device, a pipe
  std::string name;
  Kind kind;
};

// True where `path` names a folder (a link to one followed: the path was
// given by the user).
bool isFolder(const char* path);

// True where something is there under `path`, whatever it is.
bool pathExists(const char* path);

// The items of the folder `path`, without "." and "..", in no particular
// order. False, with the host's error code (host/SystemError.h), where it
// cannot be read.
bool listFolder(const std::string& path, std::vector<FolderItem>* items, int* error);

}  // namespace dimcut

#endif  // DIMCUT_HOST_FOLDERLISTING_H_
