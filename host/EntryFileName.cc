/*
 * Rewrites a name byte by byte in a copy of the same length.
 */
#include "host/EntryFileName.h"

namespace dimcut {

namespace {

constexpr unsigned char kStandsForDeletedMark = 0x05;
constexpr unsigned char kDeletedMarkByte = 0xE5;

}  // namespace

std::string entryNameBytes(const char* entryName) {
  std::string bytes(entryName);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Position decides for 0x05: the bytes 05 41 become E5 41, but 41 05 becomes 41 5F.
    if (i == 0 && b == kStandsForDeletedMark) {
      bytes[i] = static_cast<char>(kDeletedMarkByte);
    } else if (b < 0x20 || b == 0x7F) {
      bytes[i] = '_';
    }
  }
  return bytes;
}

}  // namespace dimcut
