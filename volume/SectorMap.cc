#include "volume/SectorMap.h"

#include <cstring>

namespace dimcut {

int SectorMap::sectorAt(int track, int r) const {
  int cylinder = track / 2;
  int head = track % 2;
  if (head >= heads_ || r < 1 || r > sectorsPerTrack_) return -1;
  return (cylinder * heads_ + head) * sectorsPerTrack_ + r - 1;
}

void SectorMap::read(DiskImage& image, int first, int count, unsigned char* buffer) const {
  image.setSectorRange(1, sectorsPerTrack_);
  int end = first + count;
  for (int s = first; s < end;) {
    // The sectors from s to the end of its track, or of the run.
    PhysicalSector p = place(s);
    int inTrack = sectorsPerTrack_ - (p.r - 1);
    int n = end - s < inTrack ? end - s : inTrack;
    unsigned char* run = buffer + static_cast<std::size_t>(s - first) * sectorSize_;
    int length = n * sectorSize_;
    // The whole run at once; where it comes back short, the sectors from the
    // short one on are fetched one by one, so one damaged sector costs
    // nothing of the rest of its track.
    int got = image.readSectors(p.track, p.c, p.h, p.r, sizeCode_, run, length);
    for (int i = got / sectorSize_; i < n; ++i) {
      unsigned char* at = run + i * sectorSize_;
      int stored = image.readSector(p.track, p.c, p.h, p.r + i, sizeCode_, at, sectorSize_);
      if (stored < 0) stored = 0;
      std::memset(at + stored, 0, static_cast<std::size_t>(sectorSize_ - stored));
    }
    s += n;
  }
}

}  // namespace dimcut
