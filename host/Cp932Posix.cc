#include <iconv.h>

#include "host/Cp932.h"
#include "host/PosixSupport.h"

namespace dimcut {

namespace {

// One converter serves the whole run: opening one per name is costly, and
// a run that has begun to read disks opens no more files.
iconv_t converter() {
  static iconv_t loaded = iconv_open("UTF-8", "CP932");
  return loaded;
}

}  // namespace

bool loadCp932Converter() { return converter() != reinterpret_cast<iconv_t>(-1); }

bool cp932ToUtf8(const char* bytes, std::size_t length, std::string& out) {
  return loadCp932Converter() && convertText(converter(), bytes, length, out);
}

}  // namespace dimcut
