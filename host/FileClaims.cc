#include "host/FileClaims.h"

#include <cstring>

#include "host/FileCalls.h"

namespace dimcut {

bool sameFile(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.file == b.file;
}

FileClaims::FileClaims() {
  protected_.reserve(kMostProtected);
  claims_.reserve(kMostClaims);
}

void FileClaims::protect(const FileId& id) {
  if (id.valid) protected_.push_back(id);
}

bool FileClaims::isProtected(const FileId& id) const {
  for (const FileId& p : protected_) {
    if (sameFile(p, id)) return true;
  }
  return false;
}

void FileClaims::makeRoom() {
  if (claims_.size() == claims_.capacity()) claims_.reserve(2 * claims_.capacity());
}

void FileClaims::claim(const FileId& id, const std::string& hostName, const char* entryName) {
  // makeRoom made room for this claim before its file was created; a claim
  // beyond the room (never in a run of the tool) is not recorded rather
  // than allocated while a file is open.
  if (!id.valid || hostName.size() >= sizeof(Claim::hostName) ||
      claims_.size() == claims_.capacity()) {
    return;
  }
  Claim c{id.device, id.file, {}, {}};
  std::strncpy(c.entryName, entryName, sizeof c.entryName - 1);
  std::memcpy(c.hostName, hostName.c_str(), hostName.size() + 1);
  claims_.push_back(c);
}

const char* FileClaims::claimant(const FileId& held, const char* entryName) const {
  if (!held.valid) return nullptr;
  // The latest claim on a file counts: a later disk's replacement is a new
  // file, and a file number the host has given out again after the run
  // replaced its first holder belongs to its latest claimant.
  for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
    const Claim& c = *it;
    if (c.device == held.device && c.file == held.file) {
      return std::strncmp(c.entryName, entryName, sizeof c.entryName) != 0 ? c.hostName : nullptr;
    }
  }
  return nullptr;
}

namespace {

bool equalIgnoringAsciiCase(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

}  // namespace

const char* FileClaims::claimantIgnoringCase(const std::string& hostName,
                                             const char* entryName) const {
  for (auto it = claims_.rbegin(); it != claims_.rend(); ++it) {
    const Claim& c = *it;
    if (equalIgnoringAsciiCase(c.hostName, hostName)) {
      return std::strncmp(c.entryName, entryName, sizeof c.entryName) != 0 ? c.hostName : nullptr;
    }
  }
  return nullptr;
}

bool heldByAnotherEntry(const FileClaims& claims, const std::string& name, const FileId& held,
                        const char* entryName) {
  const char* claimedName = claims.claimant(held, entryName);
  FileId self, target;
  if (claimedName != nullptr) {
    filecalls::Holder holder = filecalls::inspect(claimedName, &self, &target);
    if (holder != filecalls::Holder::kGone && holder != filecalls::Holder::kUnknown &&
        sameFile(self, held)) {
      return true;
    }
  }
  // A file system that ignores case but gives each spelling of a name a
  // file number of its own: the name is another entry's where the
  // directory holds it only under that entry's spelling.
  claimedName = claims.claimantIgnoringCase(name, entryName);
  return claimedName != nullptr && !filecalls::listsExactly(name) &&
         filecalls::listsExactly(claimedName);
}

}  // namespace dimcut
