#include "host/OutputDirectory.h"

namespace dimcut {

bool sameFile(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.file == b.file;
}

void OutputDirectory::protect(const FileId& id) {
  if (id.valid) protected_.push_back(id);
}

bool OutputDirectory::isProtected(const FileId& id) const {
  for (const FileId& p : protected_) {
    if (sameFile(p, id)) return true;
  }
  return false;
}

void OutputDirectory::claim(const std::string& nameKey, const FileId& id, const char* entryName) {
  claims_[nameKey] = Claim{id, entryName};
}

bool OutputDirectory::claimedByAnotherEntry(const std::string& nameKey, const FileId& held,
                                            const char* entryName) const {
  auto it = claims_.find(nameKey);
  return it != claims_.end() && sameFile(it->second.file, held) &&
         it->second.entryName != entryName;
}

}  // namespace dimcut
