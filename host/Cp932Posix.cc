#include <iconv.h>

#include "host/Cp932.h"

namespace dimcut {

namespace {

// One converter serves the whole run: opening one per name is costly.
iconv_t converter() {
  static iconv_t loaded = iconv_open("UTF-8", "CP932");
  return loaded;
}

}  // namespace

bool loadCp932Converter() { return converter() != reinterpret_cast<iconv_t>(-1); }

bool cp932ToUtf8(const char* bytes, std::size_t length, std::string& out) {
  if (!loadCp932Converter()) return false;
  iconv_t converter = dimcut::converter();
  iconv(converter, nullptr, nullptr, nullptr, nullptr);

  // A CP932 byte never gives more than three bytes of UTF-8.
  char buffer[256];
  if (length > sizeof buffer / 3) return false;
  char* src = const_cast<char*>(bytes);
  std::size_t srcLeft = length;
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  if (iconv(converter, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      iconv(converter, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
      srcLeft != 0) {
    return false;
  }
  out.assign(buffer, static_cast<std::size_t>(dst - buffer));
  return true;
}

}  // namespace dimcut
