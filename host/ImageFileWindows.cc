// Windows hosts: the image path arrives in UTF-8 from the wide command line
// and is opened through the wide-character API, so any path opens whatever
// the system's code page. A file on a disk is read where it lies; a pipe, a
// console or a file read partly before the run is copied into a temporary
// file first, which the system deletes when the run ends.
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <string>

#include "host/ImageFile.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

HANDLE makeTemporaryFile() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, dir);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(dir, L"dim", 0, path) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

// Copies what `source` delivers until its end, at most kMaxImageBytes, into
// a temporary file positioned at its start; INVALID_HANDLE_VALUE when
// reading or writing fails.
HANDLE copyToTemporaryFile(HANDLE source) {
  HANDLE copy = makeTemporaryFile();
  if (copy == INVALID_HANDLE_VALUE) return copy;
  static char buffer[64 * 1024];
  int64_t total = 0;
  bool ok = true;
  while (ok && total < kMaxImageBytes) {
    int64_t room = kMaxImageBytes - total;
    DWORD want = room < static_cast<int64_t>(sizeof buffer) ? static_cast<DWORD>(room)
                                                            : static_cast<DWORD>(sizeof buffer);
    DWORD got = 0;
    if (!ReadFile(source, buffer, want, &got, nullptr)) {
      // The writer closing its end of a pipe is the stream's end.
      ok = GetLastError() == ERROR_BROKEN_PIPE;
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    ok = WriteFile(copy, buffer, got, &put, nullptr) && put == got;
    total += got;
  }
  LARGE_INTEGER start;
  start.QuadPart = 0;
  if (!ok || !SetFilePointerEx(copy, start, nullptr, FILE_BEGIN)) {
    CloseHandle(copy);
    return INVALID_HANDLE_VALUE;
  }
  return copy;
}

}  // namespace

std::FILE* openImageFile(const char* argument, const ProcessState& process, FileId* id,
                         FileId* sourceId) {
  *id = FileId{};
  if (sourceId != nullptr) *sourceId = FileId{};
  HANDLE file;
  if (std::strcmp(argument, "-") == 0) {
    if (process.inputWasClosed) return nullptr;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &file, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return nullptr;
    }
  } else {
    file = CreateFileW(fromUtf8(argument).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
  }
  // Standard input may be a file that the caller has read partly: the image
  // is what follows, as for a pipe, so it is copied from where it stands.
  LARGE_INTEGER none, position;
  none.QuadPart = 0;
  bool pastStart = SetFilePointerEx(file, none, &position, FILE_CURRENT) && position.QuadPart > 0;
  if (GetFileType(file) != FILE_TYPE_DISK || pastStart) {
    if (sourceId != nullptr) *sourceId = fileIdOfHandle(file);
    HANDLE copy = copyToTemporaryFile(file);
    CloseHandle(file);
    if (copy == INVALID_HANDLE_VALUE) return nullptr;
    file = copy;
  }
  *id = fileIdOfHandle(file);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "rb");
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace dimcut
