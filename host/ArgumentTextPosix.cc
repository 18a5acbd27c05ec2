/*
 * Converts a non-ASCII argument from UTF-8 to CP932 with a single iconv pass, and gives back the
 * original bytes when no converter opens or the conversion fails.
 */
#include <iconv.h>

#include <cstring>

#include "host/ArgumentText.h"

namespace dimcut {

std::string argumentToCp932(const char* argument) {
  std::size_t length = std::strlen(argument);
  std::string text(argument, length);
  bool ascii = true;
  for (char ch : text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) return text;
  iconv_t converter = iconv_open("CP932", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  // CP932 never takes more bytes than UTF-8 for the same character.
  std::string out(length, '\0');
  char* src = const_cast<char*>(argument);
  std::size_t srcLeft = length;
  char* dst = &out[0];
  std::size_t dstLeft = out.size();
  // The second call flushes what the converter still holds; a partial result counts as failure.
  bool ok = iconv(converter, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
            iconv(converter, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
            srcLeft == 0;
  iconv_close(converter);
  if (!ok) return text;
  // dstLeft is the unused tail: two kanji of three UTF-8 bytes each leave 2 of 6, so four remain.
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace dimcut
