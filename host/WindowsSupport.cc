#include "host/WindowsSupport.h"

#include "host/Cp932.h"
#include "host/SystemError.h"

namespace dimcut {

std::string toUtf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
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
std::wstring decodeCp932(const char* bytes, std::size_t length, wchar_t invalid) {
  const UINT kCodePage = 932;
  std::wstring out;
  if (length == 0) return out;
  int count = static_cast<int>(length);
  int units = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
  if (units > 0) {
    out.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, count, &out[0], units);
    return out;
  }
  for (int i = 0; i < count;) {
    int width = IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(bytes[i])) && i + 1 < count ? 2 : 1;
    wchar_t ch[2];
    if (MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes + i, width, ch, 2) == 1) {
      out += ch[0];
      i += width;
    } else {
      out += invalid;
      i += 1;
    }
  }
  return out;
}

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

// The system's own code page 932 tables are always there.
bool loadCp932Converter() { return true; }

int lastSystemError() { return static_cast<int>(GetLastError()); }

bool isNameTaken(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

}  // namespace dimcut
