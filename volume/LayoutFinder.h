// Decides the layout of a disk's volume (VolumeLayout) from what the disk
// holds, reading nothing but sector records and two sectors.
//
// First the tracks: each of the first kShapeTracks tracks that hold a
// record shows a shape, the size most of its records have and the count of
// sector numbers of that size. Where at least half of them hold up to five
// 1024-byte sectors, or no track holds a record at all, the disk has the
// fixed layout, whatever else it holds: so a damaged disk of the fixed
// layout keeps it, a parameter block on its track 0 changes nothing, and a
// disk whose cylinder 0 holds another format (a boot loader) still reads.
// Otherwise the shape most of the other tracks show is the disk's, and
// the parameter block of its first sector (logical sector 0: cylinder 0,
// head 0, sector 1), where it fits that shape, gives the layout; else the
// media byte that begins logical sector 1, the table of the layouts DOS
// defined without a block. A disk with neither has no layout.
//
// Only the disk's first tracks are looked at, so the decision reads what
// loading the volume reads next anyway.
#ifndef DIMCUT_VOLUME_LAYOUTFINDER_H_
#define DIMCUT_VOLUME_LAYOUTFINDER_H_

#include "image/DiskImage.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

class LayoutFinder {
 public:
  // How many tracks holding records decide the shape.
  static constexpr int kShapeTracks = 8;

  LayoutFinder();

  // The layout of the current disk of `image`.
  VolumeLayout find(DiskImage& image);

  // The shape of a track whose records are `records`, `count` of them.
  static TrackShape shapeOf(const SectorRecordInfo* records, int count);

 private:
  // Reads sector `r` of cylinder 0, head 0 in the size of `shape` into
  // sector_; true where the whole sector (the first 1024 bytes of a larger
  // one) was read.
  bool readFirstTrackSector(DiskImage& image, TrackShape shape, int r);

  SectorRecordInfo records_[kMaxTrackRecords];
  unsigned char sector_[1024];
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_LAYOUTFINDER_H_
