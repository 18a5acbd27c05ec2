#include "volume/ClusterTable.h"

namespace dimcut {

ClusterTable::ClusterTable() : entries_() { clear(); }

void ClusterTable::unpack(const unsigned char* table, const VolumeLayout& layout) {
  entryCount_ = layout.tableEntries();
  lastDataCluster_ = static_cast<unsigned>(layout.lastCluster());
  firstEndMark_ = layout.firstEndMark();
  unpackEntries(table, entryCount_);
}

void ClusterTable::clear() {
  entryCount_ = 0;
  lastDataCluster_ = 0;
  firstEndMark_ = VolumeLayout().firstEndMark();
}

void ClusterTable::unpackEntries(const unsigned char* table, int entries) {
  // A pair at a time; an odd last entry takes the first two bytes of its
  // three.
  for (int k = 0; 2 * k < entries; ++k) {
    unsigned b0 = table[3 * k];
    unsigned b1 = table[3 * k + 1];
    entries_[2 * k] = static_cast<uint16_t>(b0 | ((b1 & 0x0F) << 8));
    if (2 * k + 1 == entries) break;
    unsigned b2 = table[3 * k + 2];
    entries_[2 * k + 1] = static_cast<uint16_t>((b1 >> 4) | (b2 << 4));
  }
}

}  // namespace dimcut
