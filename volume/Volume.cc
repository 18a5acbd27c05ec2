#include "volume/Volume.h"

#include <cstring>

namespace dimcut {

namespace {

// Reads `sectors` consecutive sectors of `track`, from sector number
// `first`, into `buffer`. The whole run is asked for at once; where it comes
// back short, the sectors after the short one are still fetched one by one,
// so one damaged sector does not cost the rest of its track.
void readRun(DiskImage& image, int track, int first, int sectors, unsigned char* buffer) {
  int c = track / 2;
  int h = track % 2;
  int length = sectors * kSectorSize;
  int got = image.readSectors(track, c, h, first, kSectorSizeCode, buffer, length);
  if (got == length) return;
  for (int s = got / kSectorSize + 1; s < sectors; ++s) {
    image.readSector(track, c, h, first + s, kSectorSizeCode, buffer + s * kSectorSize,
                     kSectorSize);
  }
}

}  // namespace

bool Volume::load(DiskImage& image) {
  image.setSectorRange(kFirstSectorNumber, kLastSectorNumber);
  std::memset(tableSector, 0, sizeof tableSector);
  std::memset(directory, 0, sizeof directory);
  std::memset(data, 0, sizeof data);

  readRun(image, kVolumeFirstTrack, kAllocationTableSector, 1, tableSector);
  readRun(image, kVolumeFirstTrack, kDirectoryFirstSector, kDirectorySectors, directory);
  for (int t = kVolumeFirstTrack; t < kTracksPerDisk; ++t) {
    readRun(image, t, kFirstSectorNumber, kSectorsPerTrack,
            data + (t - kVolumeFirstTrack) * kTrackBytes);
  }
  clusters.unpack(tableSector);
  return !image.readFailed();
}

}  // namespace dimcut
