// Windows hosts: the working directory is moved by full path, and a
// subfolder is checked to be a real folder, not a junction or a symbolic
// link, before it is made current.
#include <cerrno>
#include <cstring>

#include "host/FileStamp.h"
#include "host/SystemError.h"
#include "host/WindowsSupport.h"
#include "host/WorkingFolder.h"

namespace dimcut {

namespace {

// The first call returns the size with the terminator, the second the length without it: 7, then 6
// for "C:\out". If the directory changed to a longer path in between, `got` is not below `length`
// and the result is empty, which callers can tell from a real path.
std::wstring currentPath() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::wstring();
  std::wstring path(length, L'\0');
  DWORD got = GetCurrentDirectoryW(length, &path[0]);
  path.resize(got < length ? got : 0);
  return path;
}

}  // namespace

WorkingFolder::~WorkingFolder() {
  while (!entered_.empty()) leave(nullptr);
  // The front entry is where the run started; an empty list means no start was ever remembered, so
  // there is nowhere to return to.
  if (!paths_.empty()) SetCurrentDirectoryW(paths_.front().c_str());
}

bool WorkingFolder::rememberStart(std::string* reason) {
  if (paths_.empty()) {
    std::wstring start = currentPath();
    if (start.empty()) {
      *reason = systemReason(GetLastError());
      return false;
    }
    paths_.push_back(start);
    // The folders are tracked by path here, so start_, target_ and the entries of entered_ hold 0
    // as a mere mark that they are set, not a handle.
    start_ = 0;
  }
  return true;
}

bool WorkingFolder::open(const char* path, std::string* reason) {
  std::wstring wide = fromUtf8(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *reason = systemReason(GetLastError());
    return false;
  }
  // A link to a directory carries the directory attribute too and passes, unlike in
  // enterFolderNamed, which also tests for a reparse point.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *reason = systemReason(ERROR_DIRECTORY);
    return false;
  }
  // This must come before the move, or the target would be remembered as the start.
  if (!rememberStart(reason)) return false;
  if (!SetCurrentDirectoryW(wide.c_str())) {
    *reason = systemReason(GetLastError());
    return false;
  }
  // `wide` may be relative and would mean another place after the next move, so the full path is
  // read back and stored.
  paths_.push_back(currentPath());
  target_ = 0;
  return true;
}

bool WorkingFolder::enterFolderNamed(const std::string& name, const char* entryName,
                                     FileClaims& claims, std::string* reason) {
  std::wstring wide = fromUtf8(name);
  // A name already in use is let through, as it may be a folder to take over; the attributes below
  // decide. They describe a link itself, not what it points to.
  if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *reason = systemReason(GetLastError());
    return false;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *reason = systemReason(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    *reason = systemReason(ERROR_DIRECTORY);
    return false;
  }
  FileId id;
  // Access 0 is enough to ask for the identity. BACKUP_SEMANTICS is required to open a directory
  // at all, and OPEN_REPARSE_POINT keeps a link from being followed.
  HANDLE folder = CreateFileW(
      wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder != INVALID_HANDLE_VALUE) {
    id = fileIdOfHandle(folder);
    CloseHandle(folder);
  }
  if (heldByAnotherEntry(claims, name, id, entryName)) {
    *reason = "the folder is another directory's";
    return false;
  }
  claims.claim(id, name, entryName);
  if (!SetCurrentDirectoryW(wide.c_str())) {
    *reason = systemReason(GetLastError());
    return false;
  }
  paths_.push_back(currentPath());
  // paths_ and entered_ grow and shrink together: with a start, a target and two subfolders,
  // paths_ holds four entries and entered_ two.
  entered_.push_back(0);
  return true;
}

void WorkingFolder::leave(const FileTime* time) {
  if (entered_.empty()) return;
  entered_.pop_back();
  std::wstring folder = paths_.back();
  paths_.pop_back();
  int64_t ticks;
  // The date is set on the way out because creating files in the folder changes its write time.
  if (time != nullptr && hostStampOf(*time, &ticks)) {
    HANDLE handle =
        CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      FILETIME stamp;
      // The 64-bit stamp is split into halves: 0x200000003 gives low 3 and high 2. The creation
      // time is left alone by the null below.
      stamp.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
      stamp.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
      SetFileTime(handle, nullptr, &stamp, &stamp);
      CloseHandle(handle);
    }
  }
  // The list still holds at least the start, since enter remembers it before any subfolder is
  // added. Without an opened target, that is where the first subfolder leads back to.
  SetCurrentDirectoryW(paths_.back().c_str());
}

}  // namespace dimcut
