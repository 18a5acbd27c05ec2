// Windows hosts: an entry's name is decoded from code page 932 to UTF-16
// before anything else and the file is created through the wide-character
// API, so Japanese names come out right whatever the user's code page, and
// a second byte 0x5C of a double-byte character (as in 0x95 0x5C) is part
// of its character, never a backslash.
#include <cwchar>
#include <string>

#include "host/FileStamp.h"
#include "host/HostName.h"
#include "host/OutputFile.h"
#include "host/Process.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

// How often a name that vanishes or reappears under our hands is tried
// again before the entry counts as a file that cannot be created.
constexpr int kCreateAttempts = 8;

// How often a finished replacement is moved onto a name that another
// program holds open, waiting 10, 20, ... milliseconds in between (about a
// second in all).
constexpr int kMoveAttempts = 14;

bool asciiEqualIgnoringCase(const std::wstring& a, const wchar_t* b) {
  std::size_t n = std::wcslen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
    if (x != y) return false;
  }
  return true;
}

// True when Windows takes `name` for a device rather than a file. The part
// before the first point decides, with trailing spaces ignored, so "NUL",
// "nul.txt" and "Com1.DAT" all name devices.
bool isDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (asciiEqualIgnoringCase(base, device)) return true;
  }
  // COM and LPT ports take a digit, including the superscripts 1 to 3.
  if (base.size() == 4 && (asciiEqualIgnoringCase(base.substr(0, 3), L"COM") ||
                           asciiEqualIgnoringCase(base.substr(0, 3), L"LPT"))) {
    wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
  }
  return false;
}

// The UTF-16 name under which the entry's file is created, or an empty
// string when the entry gets no file.
std::wstring hostWideName(const char* entryName) {
  std::string bytes = hostNameBytes(entryName);
  // A name from a damaged or foreign disk need not be valid CP932; a byte
  // that starts no character becomes '_', and the point before an
  // extension survives. The system decodes the byte 0x80 as the C1
  // control U+0080, which becomes '_' as every control character does.
  std::wstring name = decodeCp932(bytes.data(), bytes.size(), L'_');
  for (wchar_t& ch : name) {
    if (isControlCharacter(ch) || std::wcschr(L"\\/:*?\"<>|", ch) != nullptr) ch = L'_';
  }
  // Windows drops trailing points and spaces from a name when it creates
  // the file; dropping them here names the file that really appears, and
  // leaves "." and ".." empty.
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.empty() || isDeviceName(name)) return std::wstring();
  return name;
}

HANDLE toHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::string hostFileName(const char* entryName) { return toUtf8(hostWideName(entryName)); }

OutputFile::~OutputFile() {
  if (handle_ != -1) finish();
}

namespace {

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

// Creates `name` as a new file; never opens anything that exists. Shared
// for deletion, so that an interrupt can remove it while it is open.
HANDLE createNew(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Windows compares file names without regard to case: "A.TXT" and "a.txt"
// are one file.
std::string nameKey(const std::wstring& name) {
  std::wstring upper = name;
  int length = static_cast<int>(name.size());
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), length, &upper[0], length,
                    nullptr, nullptr, 0) != length) {
    upper = name;
  }
  return toUtf8(upper);
}

std::wstring temporaryNameFor(const std::wstring& name) {
  static unsigned serial = 0;
  wchar_t suffix[48];
  swprintf(suffix, sizeof suffix / sizeof suffix[0], L".dimcut-%lu-%u", GetCurrentProcessId(),
           ++serial);
  return L"." + name + suffix;
}

}  // namespace

bool OutputFile::create(OutputDirectory& directory, const char* entryName) {
  std::wstring name = hostWideName(entryName);
  if (name.empty()) return false;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::wstring path = name;
    HANDLE file = createNew(path);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
      // Something holds the name. It may be replaced unless it is a
      // directory, a protected file (by itself or where a link leads), or
      // another entry's file from this run.
      DWORD attributes = GetFileAttributesW(name.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
      FileId held = fileIdOfName(name, false);
      if (directory.isProtected(held) || directory.isProtected(fileIdOfName(name, true)) ||
          directory.claimedByAnotherEntry(nameKey(name), held, entryName)) {
        return false;
      }
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory is removed, never what it leads to; a real
        // directory stays.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        if (!RemoveDirectoryW(name.c_str())) return false;
        continue;
      }
      for (int tries = 0; file == INVALID_HANDLE_VALUE && tries < kCreateAttempts; ++tries) {
        path = temporaryNameFor(name);
        file = createNew(path);
        DWORD error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
            error != ERROR_ALREADY_EXISTS) {
          return false;
        }
      }
      if (file == INVALID_HANDLE_VALUE) return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    path_ = toUtf8(path);
    finalName_ = path == name ? std::string() : toUtf8(name);
    FileId id = fileIdOfHandle(file);
    directory.claim(nameKey(name), id, entryName);
    setFileInProgress(path_.c_str(), id);
    return true;
  }
  return false;
}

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

bool OutputFile::close() {
  if (handle_ == -1) return false;
  return finish();
}

bool OutputFile::finish() {
  HANDLE file = toHandle(handle_);
  handle_ = -1;
  // Written to the end: an interrupt from here on leaves the file whole.
  if (finalName_.empty()) clearFileInProgress();
  bool ok = CloseHandle(file) != 0;
  if (!finalName_.empty()) {
    // The replacement takes the name in one step: whatever held it is gone
    // only now, and a link's target is never touched.
    // Windows refuses to replace a file while another program has it open
    // (a second run writing the same name, a virus scanner); such a hold is
    // brief, so the move is tried again for a while before it fails.
    std::wstring path = fromUtf8(path_);
    std::wstring finalName = fromUtf8(finalName_);
    for (int attempt = 1;; ++attempt) {
      if (MoveFileExW(path.c_str(), finalName.c_str(), MOVEFILE_REPLACE_EXISTING)) break;
      DWORD error = GetLastError();
      if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
          attempt == kMoveAttempts) {
        DeleteFileW(path.c_str());
        ok = false;
        break;
      }
      Sleep(static_cast<DWORD>(10 * attempt));
    }
    clearFileInProgress();
  }
  return ok;
}

}  // namespace dimcut
