// The fixed layout of the FAT12 volume: that of every disk whose tracks hold
// five 1024-byte sectors (VolumeLayout::fixed; other disks have layouts of
// their own, volume/VolumeLayout.h).
//
//   track 0-1 (cylinder 0)   not used by the volume
//   track 2, sector 1        allocation table, one copy
//   track 2, sectors 2-3     root directory, 64 entries of 32 bytes
//   track 2, sector 4 ...    file data, cluster 2 onwards
//   ...
//   track 79, sector 5       cluster 388, the last one
//
// Track t is cylinder t / 2, head t % 2, with sectors 1 to 5 of 1024 bytes.
// The data area holds tracks 2 to 79 in full, numbered by sector index k:
// k lies in track 2 + k / 5, sector k % 5 + 1, at byte k * 1024. Cluster n is
// sector index n + 1. No boot record is consulted.
#ifndef DIMCUT_VOLUME_GEOMETRY_H_
#define DIMCUT_VOLUME_GEOMETRY_H_

namespace dimcut {

constexpr int kTracksPerDisk = 80;
constexpr int kFirstSectorNumber = 1;
constexpr int kSectorsPerTrack = 5;
constexpr int kLastSectorNumber = kFirstSectorNumber + kSectorsPerTrack - 1;
constexpr int kSectorSizeCode = 3;  // 128 << 3 = 1024
constexpr int kSectorSize = 1024;
constexpr int kTrackBytes = kSectorsPerTrack * kSectorSize;

constexpr int kVolumeFirstTrack = 2;  // cylinder 1, head 0
constexpr int kAllocationTableSector = 1;
constexpr int kDirectoryFirstSector = 2;
constexpr int kDirectorySectors = 2;
constexpr int kDirectoryBytes = kDirectorySectors * kSectorSize;

constexpr int kDataTracks = kTracksPerDisk - kVolumeFirstTrack;
constexpr int kDataSectors = kDataTracks * kSectorsPerTrack;  // 390
constexpr int kDataAreaBytes = kDataSectors * kSectorSize;    // 399,360

// Clusters are numbered so that cluster n is sector index n + 1; the table
// has one entry per sector index.
constexpr int kClusterTableEntries = kDataSectors;
constexpr int kFirstDataCluster = 2;
constexpr int kLastDataCluster = kDataSectors - 2;  // 388
constexpr int kClusterSize = kSectorSize;
constexpr unsigned kEndOfChain = 0x0FFF;

inline int clusterOffset(int cluster) { return (cluster + 1) * kClusterSize; }

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_GEOMETRY_H_
