#include "host/WorkingFolder.h"

#include <cerrno>
#include <cstring>

namespace dimcut {

bool WorkingFolder::enter(const std::string& name, std::string* reason) {
  if (name.empty()) {
    *reason = std::strerror(EINVAL);
    return false;
  }
  return rememberStart(reason) && enterFolderNamed(name, reason);
}

}  // namespace dimcut
