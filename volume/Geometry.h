// The numbers of the fixed layout (VolumeLayout::fixed), that of every disk
// whose tracks hold five 1024-byte sectors:
//
//   track 0-1 (cylinder 0)   reserved
//   track 2, sector 1        allocation table, one copy
//   track 2, sectors 2-3     root directory, 64 entries of 32 bytes
//   track 2, sector 4 ...    clusters 2 to 388, one sector each
//   track 79, sector 5       cluster 388, the last one
//
// Its table has an entry for every sector from track 2 on (390), and only
// 0xFFF ends a chain. Other disks have layouts of their own
// (volume/VolumeLayout.h).
#ifndef DIMCUT_VOLUME_GEOMETRY_H_
#define DIMCUT_VOLUME_GEOMETRY_H_

namespace dimcut {

constexpr int kTracksPerDisk = 80;
constexpr int kSectorsPerTrack = 5;
constexpr int kSectorSizeCode = 3;  // 128 << 3 = 1024
constexpr int kSectorSize = 1024;
constexpr int kTrackBytes = kSectorsPerTrack * kSectorSize;

constexpr int kVolumeFirstTrack = 2;  // cylinder 1, head 0
constexpr int kDirectoryBytes = 2 * kSectorSize;

// Tracks 2 to 79, table and directory sectors included.
constexpr int kDataSectors = (kTracksPerDisk - kVolumeFirstTrack) * kSectorsPerTrack;  // 390
constexpr int kDataAreaBytes = kDataSectors * kSectorSize;                             // 399,360

constexpr int kClusterTableEntries = kDataSectors;
constexpr int kLastDataCluster = kDataSectors - 2;  // 388
constexpr unsigned kEndOfChain = 0x0FFF;

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_GEOMETRY_H_
