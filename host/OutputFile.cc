// What every host decides the same way when it creates a file for an entry:
// whether a name that is held may be replaced, how the replacement waits
// beside it under a temporary name, and what becomes of it when writing or
// closing fails. The system calls are the host's own (FileCalls.h).
#include "host/OutputFile.h"

#include <cstdio>
#include <utility>

#include "host/FileCalls.h"
#include "host/Process.h"

namespace dimcut {

namespace {

using filecalls::Created;
using filecalls::Holder;
using filecalls::kNoHandle;

// How often a name that vanishes or reappears under our hands is tried
// again before the entry counts as a file that cannot be created.
constexpr int kCreateAttempts = 8;

// A name beside `name` for the new file that replaces it, unique to this
// process and call.
std::string temporaryNameFor(const std::string& name) {
  static unsigned serial = 0;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".dimcut-%lu-%u", filecalls::processId(), ++serial);
  return "." + name + suffix;
}

// Creates `path` and records it as the file in progress with no interrupt
// in between: an interrupt finds either no file or one it removes.
Created createRecorded(const std::string& path, intptr_t* handle, FileId* id) {
  InterruptHold hold;
  Created created = filecalls::createNew(path, handle, id);
  if (created == Created::kCreated) setFileInProgress(path.c_str(), *id);
  return created;
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ != kNoHandle) abandon();
}

bool OutputFile::create(FileClaims& claims, const std::string& hostName, const char* entryName,
                        bool keepExisting) {
  kept_ = false;
  std::string name = hostName;
  if (name.empty()) return false;
  claims.makeRoom();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    intptr_t handle = kNoHandle;
    FileId id;
    Created created = createRecorded(name, &handle, &id);
    if (created == Created::kRefused) return false;
    if (created == Created::kCreated) {
      handle_ = handle;
      claims.claim(id, name, entryName);
      path_ = std::move(name);
      return true;
    }

    // Something holds the name. It may be replaced unless it is a
    // directory, a protected file (by itself or where a link leads), or
    // the file this run made for another entry name: the identity tells,
    // so a host that takes two names for one (a file system that ignores
    // case) is caught too.
    FileId self, target;
    Holder holder = filecalls::inspect(name, &self, &target);
    if (holder == Holder::kGone) continue;
    if (keepExisting && holder != Holder::kUnknown && holder != Holder::kDirectory &&
        !heldByAnotherEntry(claims, name, self, entryName)) {
      // Kept, as the user asked: an old file, a link, a protected file. A
      // directory, or another entry's file of this run, still gives no
      // place to the entry, as without keepExisting.
      kept_ = true;
      return false;
    }
    if (holder == Holder::kUnknown || claims.isProtected(self) || claims.isProtected(target) ||
        heldByAnotherEntry(claims, name, self, entryName)) {
      return false;
    }
    if (holder == Holder::kDirectory) return false;
    if (holder == Holder::kDirectoryLink) {
      if (!filecalls::removeDirectoryLink(name)) return false;
      continue;
    }
    for (int tries = 0; tries < kCreateAttempts; ++tries) {
      // Named before the file exists: nothing after the creation can fail
      // for want of memory.
      std::string temporary = temporaryNameFor(name);
      created = createRecorded(temporary, &handle, &id);
      if (created == Created::kRefused) return false;
      if (created == Created::kCreated) {
        handle_ = handle;
        path_ = std::move(temporary);
        claims.claim(id, name, entryName);
        finalName_ = std::move(name);
        return true;
      }
    }
    return false;
  }
  return false;
}

CloseResult OutputFile::close() {
  if (handle_ == kNoHandle) return CloseResult::kFailed;
  intptr_t handle = handle_;
  handle_ = kNoHandle;
  if (!isReplacement()) {
    // Written to the end: an interrupt from here on leaves the file whole.
    clearFileInProgress();
    return filecalls::closeHandle(handle) ? CloseResult::kClosed : CloseResult::kFailed;
  }
  // A replacement takes the name only once all of it is safely written;
  // otherwise it goes, and the old copy stays as it was.
  CloseResult result = CloseResult::kClosed;
  if (!filecalls::closeHandle(handle)) {
    result = CloseResult::kFailed;
  } else if (!filecalls::moveOver(path_, finalName_)) {
    // The name is held by something the host does not let go (an
    // immutable file, another user's file in a sticky directory, a mount)
    // or became a directory meanwhile.
    result = CloseResult::kRefused;
  }
  if (result != CloseResult::kClosed) filecalls::removeFile(path_);
  clearFileInProgress();
  return result;
}

void OutputFile::abandon() {
  intptr_t handle = handle_;
  handle_ = kNoHandle;
  // A file under its own name stays as far as it was written.
  if (!isReplacement()) clearFileInProgress();
  filecalls::closeHandle(handle);
  if (isReplacement()) {
    filecalls::removeFile(path_);
    clearFileInProgress();
  }
}

}  // namespace dimcut
