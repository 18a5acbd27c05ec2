// The logical sectors of a volume as the sectors of a D88 disk: where each
// lies (track, and the ID it is found by) and reading runs of them.
//
// Sector s of a layout of `spt` sectors a track and `heads` heads lies in
// cylinder s / (spt * heads), head (s / spt) % heads, and carries the sector
// number s % spt + 1 and the layout's size code; the D88 track is
// 2 * cylinder + head. Sectors are found by their ID among the records of
// that track, wherever they lie in it.
#ifndef DIMCUT_VOLUME_SECTORMAP_H_
#define DIMCUT_VOLUME_SECTORMAP_H_

#include "image/DiskImage.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

struct PhysicalSector {
  int track;  // 0 to 163
  int c, h, r;
};

class SectorMap {
 public:
  explicit SectorMap(const VolumeLayout& layout)
      : sizeCode_(layout.sizeCode),
        sectorSize_(layout.sectorSize),
        sectorsPerTrack_(layout.sectorsPerTrack),
        heads_(layout.heads) {}

  PhysicalSector place(int sector) const {
    int cylinder = sector / (sectorsPerTrack_ * heads_);
    int head = sector / sectorsPerTrack_ % heads_;
    return PhysicalSector{2 * cylinder + head, cylinder, head, sector % sectorsPerTrack_ + 1};
  }
  // The logical sector at `track` and sector number `r`, or -1 where the
  // layout has none there.
  int sectorAt(int track, int r) const;

  // Reads `count` logical sectors from `first` on of the current disk of
  // `image` into `buffer`, one whole sector's place each. A sector that is
  // missing, or shorter than the layout's sectors, fills what it holds of
  // its place, and the rest of that place becomes zeros; no other sector is
  // lost by it. The image's sector range is set for the layout's tracks.
  void read(DiskImage& image, int first, int count, unsigned char* buffer) const;

 private:
  int sizeCode_;
  int sectorSize_;
  int sectorsPerTrack_;
  int heads_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_SECTORMAP_H_
