#include "volume/ClusterTable.h"

namespace dimcut {

void ClusterTable::unpack(const unsigned char* tableSector) {
  for (int k = 0; 2 * k < kClusterTableEntries; ++k) {
    unsigned b0 = tableSector[3 * k];
    unsigned b1 = tableSector[3 * k + 1];
    unsigned b2 = tableSector[3 * k + 2];
    entries_[2 * k] = static_cast<uint16_t>(b0 | ((b1 & 0x0F) << 8));
    entries_[2 * k + 1] = static_cast<uint16_t>((b1 >> 4) | (b2 << 4));
  }
}

}  // namespace dimcut
