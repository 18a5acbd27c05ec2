// The in-memory copy of one disk's volume: the allocation-table sector, the
// root directory, the unpacked cluster table and the whole data area. One
// Volume serves every disk of a run; it is large (about 400 KiB), so it is
// made once and reused rather than placed on the stack.
#ifndef DIMCUT_VOLUME_VOLUME_H_
#define DIMCUT_VOLUME_VOLUME_H_

#include "image/DiskImage.h"
#include "volume/ClusterTable.h"
#include "volume/Geometry.h"

namespace dimcut {

struct Volume {
  unsigned char tableSector[kSectorSize];
  unsigned char directory[kDirectoryBytes];
  ClusterTable clusters;
  unsigned char data[kDataAreaBytes];

  // Reads the current disk of `image` into the buffers, with the sectors
  // of a track numbered 1 to 5, and unpacks the cluster table. Every disk
  // starts from zeroed buffers, so sectors the disk lacks read as zero bytes
  // and nothing of an earlier disk shows through. Damage is not reported:
  // what cannot be read stays zero. False where reading the image failed
  // (DiskImage::readFailed): the buffers then hold nothing to trust.
  [[nodiscard]] bool load(DiskImage& image);
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_VOLUME_H_
