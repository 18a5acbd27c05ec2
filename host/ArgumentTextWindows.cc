/*
 * Goes from UTF-8 through UTF-16 to CP932, measuring each result before filling it, and returns
 * the argument unchanged when either measurement fails.
 */
#include "host/ArgumentText.h"
#include "host/WindowsSupport.h"

namespace dimcut {

std::string argumentToCp932(const char* argument) {
  std::string text(argument);
  int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  // Zero means invalid UTF-8, or an empty argument, since the call rejects a zero length.
  if (wideLength <= 0) return text;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      &wide[0], wideLength);
  BOOL lossy = FALSE;
  int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0,
                                   nullptr, &lossy);
  // A character with no exact CP932 form sets lossy, which keeps a default character out of the
  // result.
  if (length <= 0 || lossy) return text;
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, &out[0], length, nullptr,
                      nullptr);
  return out;
}

}  // namespace dimcut
