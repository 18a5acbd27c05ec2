// The volume's 12-bit allocation table, unpacked to one 16-bit entry per
// cluster. Two entries share three bytes of the table sector:
//
//   byte 3k     byte 3k+1       byte 3k+2
//   | a7..a0 |  | b3..b0 a11..a8 |  | b11..b4 |
//
// entry 2k = a, entry 2k+1 = b. An entry holds the number of the next
// cluster of a file, or kEndOfChain for its last cluster.
#ifndef DIMCUT_VOLUME_CLUSTERTABLE_H_
#define DIMCUT_VOLUME_CLUSTERTABLE_H_

#include <cstdint>

#include "volume/Geometry.h"

namespace dimcut {

class ClusterTable {
 public:
  // Fills every entry from the first 585 bytes of the allocation-table
  // sector, which must hold at least that many bytes.
  void unpack(const unsigned char* tableSector);

  // The entry of `cluster`, which must be below kClusterTableEntries.
  unsigned entry(int cluster) const { return entries_[cluster]; }

  // True for the clusters that hold file data, 2 to 388; the only numbers a
  // chain may pass through.
  static bool isDataCluster(unsigned cluster) {
    return cluster >= kFirstDataCluster && cluster <= kLastDataCluster;
  }

 private:
  uint16_t entries_[kClusterTableEntries];
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_CLUSTERTABLE_H_
