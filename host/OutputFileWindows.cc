// Windows hosts: a file's name (UTF-8, decoded from code page 932 by the
// extraction) becomes UTF-16 and the file is created through the
// wide-character API, so Japanese names come out right whatever the
// user's code page.
#include <cwchar>
#include <string>

#include "host/FileCalls.h"
#include "host/FileStamp.h"
#include "host/OutputFile.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

// How often a finished replacement is moved onto a name that another
// program holds open, waiting 10, 20, ... milliseconds in between (about a
// second in all).
constexpr int kMoveAttempts = 14;

HANDLE toHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The file that `name` leads to, without any access to its contents: the
// link itself with `followLinks` false, where it points otherwise.
FileId fileIdOfName(const std::wstring& name, bool followLinks) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileId{};
  FileId id = fileIdOfHandle(file);
  CloseHandle(file);
  return id;
}

}  // namespace

bool OutputFile::write(const unsigned char* data, std::size_t length, std::size_t* written) {
  std::size_t taken = 0;
  bool ok = handle_ != -1;
  // WriteFile counts in 32 bits; larger writes go in pieces.
  const std::size_t kMaxPiece = 1u << 30;
  while (ok && taken < length) {
    std::size_t left = length - taken;
    DWORD piece = static_cast<DWORD>(left < kMaxPiece ? left : kMaxPiece);
    DWORD n = 0;
    if (!WriteFile(toHandle(handle_), data + taken, piece, &n, nullptr) || n == 0) {
      ok = false;
    } else {
      taken += n;
    }
  }
  if (written != nullptr) *written = taken;
  return ok;
}

void OutputFile::setModifiedTime(const FileTime& time) {
  int64_t ticks;
  if (handle_ == -1 || !hostStampOf(time, &ticks)) return;
  FILETIME stamp;
  stamp.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  stamp.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  SetFileTime(toHandle(handle_), nullptr, &stamp, &stamp);
}

namespace filecalls {

Created createNew(const std::string& path, intptr_t* handle, FileId* id) {
  // Shared for deletion, so that an interrupt can remove the file while it
  // is open.
  HANDLE file = CreateFileW(fromUtf8(path).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::kNameHeld
                                                                       : Created::kRefused;
  }
  *handle = reinterpret_cast<intptr_t>(file);
  *id = fileIdOfHandle(file);
  return Created::kCreated;
}

Holder inspect(const std::string& name, FileId* self, FileId* target) {
  std::wstring wide = fromUtf8(name);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Holder::kGone
                                                                          : Holder::kUnknown;
  }
  *self = fileIdOfName(wide, false);
  *target = fileIdOfName(wide, true);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Holder::kOther;
  // A link to a directory is removed, never what it leads to; a real
  // directory stays.
  return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? Holder::kDirectoryLink : Holder::kDirectory;
}

bool listsExactly(const std::string& name) {
  std::wstring wide = fromUtf8(name);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The name as the directory holds it, in its own case.
  return wide == found.cFileName;
}

bool removeDirectoryLink(const std::string& name) {
  return RemoveDirectoryW(fromUtf8(name).c_str()) != 0;
}

bool closeHandle(intptr_t handle) { return CloseHandle(toHandle(handle)) != 0; }

bool moveOver(const std::string& from, const std::string& to) {
  // Windows refuses to replace a file while another program has it open
  // (a second run writing the same name, a virus scanner); such a hold is
  // brief, so the move is tried again for a while before it fails.
  std::wstring source = fromUtf8(from);
  std::wstring destination = fromUtf8(to);
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        attempt == kMoveAttempts) {
      return false;
    }
    Sleep(static_cast<DWORD>(10 * attempt));
  }
}

void removeFile(const std::string& path) { DeleteFileW(fromUtf8(path).c_str()); }

unsigned long processId() { return GetCurrentProcessId(); }

}  // namespace filecalls

}  // namespace dimcut
