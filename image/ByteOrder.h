// Little-endian field decoding for on-disk records.
//
// Every multi-byte field of the image container, its sector records and the
// FAT volume is little-endian. These helpers widen each byte before shifting,
// so the result is the same on any host and never depends on signed-char
// arithmetic. Nothing else in the program assembles bytes by hand.
#ifndef DIMCUT_IMAGE_BYTEORDER_H_
#define DIMCUT_IMAGE_BYTEORDER_H_

#include <cstdint>

namespace dimcut {

// The 16-bit value of p[0] (low) and p[1] (high).
inline uint16_t readLe16(const unsigned char* p) {
  return static_cast<uint16_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8));
}

// The 32-bit value of p[0] (lowest) to p[3] (highest).
inline uint32_t readLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace dimcut

#endif  // DIMCUT_IMAGE_BYTEORDER_H_
