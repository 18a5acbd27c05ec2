// The volume's 12-bit allocation table, unpacked to one 16-bit entry per
// cluster. Two entries share three bytes of the table:
//
//   byte 3k     byte 3k+1       byte 3k+2
//   | a7..a0 |  | b3..b0 a11..a8 |  | b11..b4 |
//
// entry 2k = a, entry 2k+1 = b. An entry holds the number of the next
// cluster of a file, or an end mark for its last cluster. Which values end
// a chain is the layout's matter (VolumeLayout::firstEndMark).
#ifndef DIMCUT_VOLUME_CLUSTERTABLE_H_
#define DIMCUT_VOLUME_CLUSTERTABLE_H_

#include <cstdint>

#include "volume/VolumeLayout.h"

namespace dimcut {

class ClusterTable {
 public:
  // A table of no entries until it is unpacked.
  ClusterTable();

  // The table of `layout` (readable) from `table`, the bytes of its first
  // copy: tableEntries() entries, clusters 2 to lastCluster(), chains ended
  // by firstEndMark() and above.
  void unpack(const unsigned char* table, const VolumeLayout& layout);

  // A table of no entries: no cluster holds data.
  void clear();

  // The entry of `cluster`, which must be below entryCount().
  unsigned entry(int cluster) const { return entries_[cluster]; }
  int entryCount() const { return entryCount_; }

  // True for the clusters that hold file data (2 to lastCluster() of the
  // layout); the only numbers a chain may pass through.
  bool isDataCluster(unsigned cluster) const {
    return cluster >= kFirstDataCluster && cluster <= lastDataCluster_;
  }
  // True where `value`, a cluster's entry, marks the last cluster of a
  // chain.
  bool endsChain(unsigned value) const { return value >= firstEndMark_; }
  unsigned lastDataCluster() const { return lastDataCluster_; }
  // The least value that ends a chain.
  unsigned firstEndMark() const { return firstEndMark_; }

 private:
  void unpackEntries(const unsigned char* table, int entries);

  int entryCount_;
  unsigned lastDataCluster_;
  unsigned firstEndMark_;
  uint16_t entries_[kMaxClusterEntries];
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_CLUSTERTABLE_H_
