// Windows hosts: an entry's name is decoded from code page 932 to UTF-16
// before anything else and the file is created through the wide-character
// API, so Japanese names come out right whatever the user's code page, and
// a second byte 0x5C of a double-byte character (as in 0x95 0x5C) is part
// of its character, never a backslash.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>
#include <string>

#include "host/OutputFile.h"

namespace dimcut {

namespace {

const UINT kEntryCodePage = 932;

// Decodes code page 932 bytes to UTF-16 with the system's tables. Names
// from damaged or foreign disks need not be valid CP932; such a name is
// decoded one character at a time instead: each double-byte pair and each
// single byte that the system decodes keeps its character, and each byte
// that starts no valid character becomes '_'. A lead byte followed by a
// byte that cannot end it thus costs only itself, and the point before an
// extension survives.
std::wstring decodeEntryName(const std::string& bytes) {
  std::wstring out;
  if (bytes.empty()) return out;
  const int length = static_cast<int>(bytes.size());
  wchar_t whole[32];  // 12 bytes never give more than 12 UTF-16 units
  int count = MultiByteToWideChar(kEntryCodePage, MB_ERR_INVALID_CHARS, bytes.data(), length, whole,
                                  static_cast<int>(sizeof whole / sizeof whole[0]));
  if (count > 0) return std::wstring(whole, static_cast<std::size_t>(count));

  for (int i = 0; i < length;) {
    int width =
        IsDBCSLeadByteEx(kEntryCodePage, static_cast<BYTE>(bytes[i])) && i + 1 < length ? 2 : 1;
    wchar_t ch[2];
    if (MultiByteToWideChar(kEntryCodePage, MB_ERR_INVALID_CHARS, bytes.data() + i, width, ch, 2) ==
        1) {
      out += ch[0];
      i += width;
    } else {
      out += L'_';
      i += 1;
    }
  }
  return out;
}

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
  std::wstring name = decodeEntryName(entryName);
  for (wchar_t& ch : name) {
    if (ch < 0x20 || std::wcschr(L"\\/:*?\"<>|", ch) != nullptr) ch = L'_';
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

std::string hostFileName(const char* entryName) {
  std::wstring wide = hostWideName(entryName);
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &out[0], bytes, nullptr, nullptr);
  return out;
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(toHandle(handle_));
}

namespace {

FileId fileIdOfHandle(HANDLE file) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info)) {
    id.valid = true;
    id.device = info.dwVolumeSerialNumber;
    id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return id;
}

}  // namespace

FileId fileIdOf(const char* path) {
  if (path == nullptr) return FileId{};
  // The image path is taken as the command line gives it, in the system's
  // code page, as the image itself is opened.
  HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileId{};
  FileId id = fileIdOfHandle(file);
  CloseHandle(file);
  return id;
}

bool OutputFile::create(const char* entryName, const FileId& keep) {
  std::wstring name = hostWideName(entryName);
  if (name.empty()) return false;
  // The image being read is never replaced: an existing file of this name
  // is looked at first, without any access to its contents.
  if (keep.valid) {
    HANDLE existing =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
      FileId id = fileIdOfHandle(existing);
      CloseHandle(existing);
      if (id.valid && id.device == keep.device && id.file == keep.file) return false;
    }
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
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
  if (handle_ == -1 || !time.isValid()) return;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(time.year);
  local.wMonth = static_cast<WORD>(time.month);
  local.wDay = static_cast<WORD>(time.day);
  local.wHour = static_cast<WORD>(time.hour);
  local.wMinute = static_cast<WORD>(time.minute);
  local.wSecond = static_cast<WORD>(time.second);
  // The entry records wall-clock time; the file system keeps UTC. The time
  // zone's rules for that date decide whether daylight saving applied.
  SYSTEMTIME utc;
  FILETIME stamp;
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &stamp)) {
    return;
  }
  SetFileTime(toHandle(handle_), nullptr, &stamp, &stamp);
}

bool OutputFile::close() {
  if (handle_ == -1) return false;
  HANDLE file = toHandle(handle_);
  handle_ = -1;
  return CloseHandle(file) != 0;
}

}  // namespace dimcut
