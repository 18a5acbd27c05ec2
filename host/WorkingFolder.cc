#include "host/WorkingFolder.h"

#include <cerrno>
#include <cstring>

namespace dimcut {

bool WorkingFolder::enter(const std::string& name, const char* entryName, FileClaims& claims,
                          std::string* reason) {
  if (name.empty()) {
    *reason = std::strerror(EINVAL);
    return false;
  }
  // Room for the claim before anything is made: a run short of memory
  // fails here.
  claims.makeRoom();
  return rememberStart(reason) && enterFolderNamed(name, entryName, claims, reason);
}

}  // namespace dimcut
