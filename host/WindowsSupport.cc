/*
 * Converts text between UTF-8 and UTF-16, reads a file's identity from its handle, and words
 * Windows error codes as the C library would. Both converters measure the result with a first call
 * and fill a string of that size with a second; empty input or a failed measurement gives an empty
 * string. The error code belongs to the thread, so lastSystemError has to be called before another
 * API call replaces it.
 */
#include "host/WindowsSupport.h"

#include <cerrno>
#include <cstring>

#include "host/SystemError.h"

namespace dimcut {

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
  // Passing the length instead of -1 keeps embedded nulls and counts no terminator. For CP_UTF8
  // the last two arguments must be null.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &out[0], bytes, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  int length = static_cast<int>(bytes.size());
  int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, &out[0], units);
  return out;
}
FileId fileIdOfHandle(HANDLE file) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    id.valid = true;
    id.device = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    // High 1 and low 2 give 0x100000002.
    id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return id;
}

int lastSystemError() { return static_cast<int>(GetLastError()); }

// Windows has two codes for this: creating a file reports the first, creating a directory the
// second.
bool isNameTaken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// The C library's wording for the system's error, so that messages read
// the same on every host.
std::string systemReason(int error) {
  // Codes with no case below keep this value, so a sharing violation, for one, reads as a refused
  // access.
  int code = EACCES;
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      code = ENOENT;
      break;
    case ERROR_DIRECTORY:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      code = ENOTDIR;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      code = EINVAL;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      code = ENOSPC;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      code = EMFILE;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      code = ENOMEM;
      break;
    default:
      break;
  }
  return std::strerror(code);
}

}  // namespace dimcut
