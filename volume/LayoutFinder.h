// Decides the layout of a disk's volume (VolumeLayout) from what the disk
// holds, reading nothing but sector records and two sectors.
//
// First the tracks: each of the first kShapeTracks tracks that hold a
// record shows a shape, the size most of its records have and the count of
// sector numbers of that size. Where fewer than half of them hold up to
// five 1024-byte sectors, the shape most of the others show is the disk's,
// and the parameter block of its first sector (logical sector 0: cylinder
// 0, head 0, sector 1), where it fits that shape and the cylinders the
// track table reaches, gives the layout.
//
// Else a valid block in that sector whose tracks are not the fixed
// layout's (five 1024-byte sectors) still gives the layout, where most
// of the disk's tracks, all of them counted, show the shape it states:
// so a disk whose first tracks lost sectors in the dump, which outvote the
// others, keeps its block, and so does one whose track table ends before
// its volume does (the sectors past the table read as missing).
//
// Otherwise, where at least half of the first tracks hold up to five
// 1024-byte sectors, or no track holds a record at all, the disk has the
// fixed layout: so a damaged disk of the fixed layout keeps it, a block on
// its track 0 changes nothing, and a disk whose cylinder 0 holds another
// format (a boot loader) still reads. Else the media byte that begins
// logical sector 1 names one of the layouts DOS defined without a block.
// A disk with none of these has no layout.
//
// An intact disk is decided by its first tracks, which loading the volume
// reads next anyway; all of the disk's tracks are counted only where a
// block is valid but the first tracks speak against it.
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

  // The layout of a valid block in the first sector whose shape is not
  // the fixed layout's and is that of most tracks holding a record, of
  // the second head too where it states two; the volume may run past the
  // last track the table holds. None otherwise.
  VolumeLayout blockOfMostTracks(DiskImage& image);

  SectorRecordInfo records_[kMaxTrackRecords];
  unsigned char sector_[1024];
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_LAYOUTFINDER_H_
