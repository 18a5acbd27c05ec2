// Code page 932 (Shift_JIS as Windows extends it), the character set of
// the entries' names and of the tool's Japanese messages.
#ifndef DIMCUT_HOST_CP932_H_
#define DIMCUT_HOST_CP932_H_

#include <cstddef>
#include <string>

namespace dimcut {

// True for a byte that starts a double-byte character.
inline bool isCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Loads the host's CP932 converter once for the run; false where the host
// has none (Windows always has it). Later conversions use the one loaded.
bool loadCp932Converter();

#ifndef _WIN32
// Converts code page 932 bytes to UTF-8. Returns false, leaving `out`
// unchanged, where the bytes are not valid CP932 or the C library has no
// converter.
bool cp932ToUtf8(const char* bytes, std::size_t length, std::string& out);
#endif

}  // namespace dimcut

#endif  // DIMCUT_HOST_CP932_H_
