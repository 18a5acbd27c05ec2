#include "extract/FilePreview.h"

#include <cstdint>

#include "extract/Cp932.h"

namespace dimcut {

namespace {

constexpr unsigned char kEndOfFileMark = 0x1A;

bool isTextCharacter(uint32_t c) {
  if (c == '\t' || c == '\n' || c == '\r' || c == '\f') return true;
  return c >= 0x20 && c != 0x7F;
}

// The text of bytes[0, length), where it is text; `cut` tells that the
// file goes on past `length`, so that a double-byte character may be cut.
bool decodeText(const unsigned char* bytes, std::size_t length, bool cut, std::string* text) {
  std::string out;
  for (std::size_t i = 0; i < length;) {
    uint32_t c = kNoCharacter;
    int taken = decodeCp932(bytes + i, length - i, &c);
    if (c == kNoCharacter) {
      if (cut && i + 1 == length && isCp932LeadByte(bytes[i])) break;
      return false;
    }
    if (!isTextCharacter(c)) return false;
    i += static_cast<std::size_t>(taken);
    if (c == '\r') {
      // CR LF and a CR alone both end a line.
      if (i < length && bytes[i] == '\n') ++i;
      c = '\n';
    }
    appendUtf8(out, c);
  }
  text->swap(out);
  return true;
}

std::string hexDump(const unsigned char* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve((length + 15) / 16 * 79);
  for (std::size_t line = 0; line < length; line += 16) {
    for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(line >> shift) & 0x0F];
    out += ' ';
    std::string letters;
    for (std::size_t k = 0; k < 16; ++k) {
      out += k == 8 ? "  " : " ";
      if (line + k < length) {
        unsigned char b = bytes[line + k];
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
        letters += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
      } else {
        out += "  ";
      }
    }
    out += "  |" + letters + "|\n";
  }
  return out;
}

}  // namespace

FilePreview previewFile(const unsigned char* bytes, std::size_t length) {
  FilePreview preview;
  bool cut = length > kPreviewBytes;
  preview.shown = cut ? kPreviewBytes : length;
  std::size_t textLength = preview.shown;
  if (!cut) {
    // The marks and zeros after the text at the file's end.
    while (textLength > 0 &&
           (bytes[textLength - 1] == kEndOfFileMark || bytes[textLength - 1] == 0)) {
      --textLength;
    }
  }
  // Marks and zeros alone are no text.
  preview.text =
      (textLength > 0 || length == 0) && decodeText(bytes, textLength, cut, &preview.content);
  if (!preview.text) preview.content = hexDump(bytes, preview.shown);
  return preview;
}

}  // namespace dimcut
