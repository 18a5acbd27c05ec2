// The in-memory copy of one disk's volume: the allocation table, the root
// directory, the unpacked cluster table and the data area, in the disk's
// own layout (VolumeLayout), which loading decides. One Volume serves every
// disk of a run: its buffers grow to the largest volume loaded and are
// reused, so one volume is in memory at a time (about 400 KiB for the fixed
// layout, at most kMaxVolumeBytes for any).
//
// The data area holds whole sectors, from the layout's areaFirstSector()
// on: on the fixed layout every sector from track 2 on (the table and
// directory sectors too, cluster n at byte (n + 1) * 1024), on every other
// one the clusters, cluster 2 at byte 0. clusterOffset() finds a cluster in
// either.
#ifndef DIMCUT_VOLUME_VOLUME_H_
#define DIMCUT_VOLUME_VOLUME_H_

#include <vector>

#include "image/DiskImage.h"
#include "volume/ClusterTable.h"
#include "volume/LayoutFinder.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

class Volume {
 public:
  Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // Decides the layout of the current disk of `image` and reads its volume
  // into the buffers, then unpacks the cluster table. Sectors the disk
  // lacks, or holds short, read as zero bytes where they would lie, so
  // nothing of an earlier disk shows through. Damage is not reported. A
  // disk of no layout the tool reads loads as an empty volume: no root
  // entry, no cluster. False where reading the image failed
  // (DiskImage::readFailed): the buffers then hold nothing to trust.
  [[nodiscard]] bool load(DiskImage& image);

  // The layout of the disk loaded last.
  const VolumeLayout& layout() const { return layout_; }

  // The allocation table as read, the first copy (on the fixed layout its
  // one sector), and the root directory, 32 bytes an entry.
  unsigned char* tableSector;
  unsigned char* directory;
  ClusterTable clusters;
  // The data area, dataBytes() of it.
  unsigned char* data;

  int rootEntries() const { return layout_.rootEntries; }
  int clusterBytes() const { return layout_.clusterBytes(); }
  int dataBytes() const { return layout_.readable() ? layout_.areaBytes() : 0; }
  // The byte of the data area where data cluster `cluster` begins.
  int clusterOffset(unsigned cluster) const {
    return (layout_.firstDataSector() - layout_.areaFirstSector()) * layout_.sectorSize +
           static_cast<int>(cluster - kFirstDataCluster) * layout_.clusterBytes();
  }

 private:
  // Makes the buffers hold the volume of `layout`, growing them where they
  // are smaller.
  void fit(const VolumeLayout& layout);

  VolumeLayout layout_;
  LayoutFinder finder_;
  std::vector<unsigned char> tableBuffer_;
  std::vector<unsigned char> directoryBuffer_;
  std::vector<unsigned char> dataBuffer_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_VOLUME_H_
