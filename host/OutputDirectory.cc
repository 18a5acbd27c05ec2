#include "host/OutputDirectory.h"

#include <cstring>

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

namespace {

// FNV-1a, 64 bits.
uint64_t hashOf(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

void OutputDirectory::claim(const std::string& nameKey, const FileId& id, const char* entryName) {
  if (!id.valid) return;
  // A run holds at most 64 disks of 64 entries; reserved once, the room is
  // only touched as far as it is used.
  if (claims_.capacity() == 0) claims_.reserve(64 * 64);
  Claim c{hashOf(nameKey), id.device, id.file, {}};
  std::strncpy(c.entryName, entryName, sizeof c.entryName - 1);
  claims_.push_back(c);
}

bool OutputDirectory::claimedByAnotherEntry(const std::string& nameKey, const FileId& held,
                                            const char* entryName) const {
  uint64_t hash = hashOf(nameKey);
  // The latest claim on a name counts: a later disk's file of the same
  // entry name, or a file made anew after the old one vanished.
  for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
    const Claim& c = *it;
    if (c.nameHash == hash) {
      return held.valid && c.device == held.device && c.file == held.file &&
             std::strncmp(c.entryName, entryName, sizeof c.entryName) != 0;
    }
  }
  return false;
}

}  // namespace dimcut
