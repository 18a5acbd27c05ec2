#include "host/WorkingFolder.h"

#include <cerrno>
#include <cstring>

namespace dimcut {

bool WorkingFolder::enter(const char* entryName, std::string* reason) {
  std::string name = hostFileName(entryName);
  if (name.empty()) {
    *reason = std::strerror(EINVAL);
    return false;
  }
  return rememberStart(reason) && enterFolderNamed(name, reason);
}

}  // namespace dimcut
