/*
 * Turns what a disk shows of itself into a VolumeLayout: constants for the fixed layout, a checked
 * parameter block, or a short table of layouts keyed by media byte. The two reading functions take
 * bytes already in memory plus the shape of the tracks, and accept a layout only where it agrees
 * with both. completeLayout then derives the cluster and cylinder counts, so it has to run after
 * the other fields are set. A refusal is returned through none(), which carries the evidence in
 * place of a layout.
 */
#include "volume/VolumeLayout.h"

#include "image/ByteOrder.h"
#include "volume/Geometry.h"

namespace dimcut {

namespace {

// Fields of the BIOS parameter block, from the start of the first sector.
constexpr int kBytesPerSectorOffset = 11;     // u16
constexpr int kSectorsPerClusterOffset = 13;  // u8
constexpr int kReservedSectorsOffset = 14;    // u16
constexpr int kTableCountOffset = 16;         // u8
constexpr int kRootEntriesOffset = 17;        // u16
constexpr int kTotalSectorsOffset = 19;       // u16; 0: the 32-bit field holds it
constexpr int kMediaByteOffset = 21;          // u8
constexpr int kTableSectorsOffset = 22;       // u16
constexpr int kSectorsPerTrackOffset = kBlockSectorsPerTrackOffset;
constexpr int kHeadsOffset = 26;              // u16
constexpr int kLargeTotalSectorsOffset = 32;  // u32

constexpr int kMaxClusterBytes = 32 * 1024;

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero needs its own test,
// since it would pass the bit test.
bool isPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

bool isMediaByte(uint32_t media) { return media == 0xF0 || media >= 0xF8; }

// The bytes a table of `entries` 12-bit entries takes.
int64_t tableBytes(int64_t entries) { return (entries * 3 + 1) / 2; }

// The cylinders `sectors` logical sectors reach.
int64_t cylindersOf(int64_t sectors, int64_t sectorsPerTrack, int64_t heads) {
  // Rounds up, so a partly used cylinder counts: with 8 sectors and 2 heads, 1232 sectors reach 77
  // cylinders and 1233 reach 78. Both factors must be nonzero.
  int64_t perCylinder = sectorsPerTrack * heads;
  return (sectors + perCylinder - 1) / perCylinder;
}

// Fills in the counts that follow from the others; false where the
// sectors leave no cluster.
bool completeLayout(VolumeLayout& l) {
  // Signed, so a total smaller than the reserved, table and directory sectors goes negative and
  // fails the next test. Sectors too few for a last whole cluster are dropped: the 320 KB layout
  // has 640 - 10 = 630 data sectors, hence 315 clusters of two.
  int64_t dataSectors = static_cast<int64_t>(l.totalSectors) - l.firstDataSector();
  if (dataSectors < l.sectorsPerCluster) return false;
  l.clusterCount = static_cast<int>(dataSectors / l.sectorsPerCluster);
  l.cylinders = static_cast<int>(cylindersOf(l.totalSectors, l.sectorsPerTrack, l.heads));
  return true;
}

// A layout DOS defined by the media byte alone.
struct MediaLayout {
  unsigned media;
  int sizeCode;
  int sectorsPerTrack;
  int cylinders;
  int tableSectors;
  int rootEntries;
  int sectorsPerCluster;
};

// The media bytes differ, so at most one row can match. A new row must leave room for at least one
// cluster, because the result of completeLayout is not tested for these.
const MediaLayout kMediaLayouts[] = {
    {0xFE, 3, 8, 77, 2, 192, 1},  // 1.23 MB 2HD
    {0xFF, 2, 8, 40, 1, 112, 2},  // 320 KB
    {0xFD, 2, 9, 40, 2, 112, 2},  // 360 KB
};

}  // namespace

VolumeLayout VolumeLayout::fixed() {
  VolumeLayout l;
  l.source = LayoutSource::kFixed;
  l.sizeCode = kSectorSizeCode;
  l.sectorSize = kSectorSize;
  l.sectorsPerTrack = kSectorsPerTrack;
  l.heads = 2;
  l.cylinders = kTracksPerDisk / 2;
  l.totalSectors = kTracksPerDisk * kSectorsPerTrack;
  l.reservedSectors = kVolumeFirstTrack * kSectorsPerTrack;
  l.tableCount = 1;
  l.tableSectors = 1;
  l.rootEntries = kDirectoryBytes / 32;
  l.sectorsPerCluster = 1;
  l.clusterCount = kLastDataCluster - kFirstDataCluster + 1;
  l.mediaByte = 0;
  return l;
}

// The counts stay zero and rootSectors() divides by sectorSize, so readable() has to be tested
// before any derived figure is asked for.
VolumeLayout VolumeLayout::none(const LayoutEvidence& evidence) {
  VolumeLayout l;
  l.source = LayoutSource::kNone;
  l.evidence = evidence;
  return l;
}

VolumeLayout VolumeLayout::fromParameterBlock(const unsigned char* block, TrackShape tracks,
                                              int diskCylinders) {
  LayoutEvidence evidence;
  evidence.tracks = tracks;
  // Keeps the field that stopped the checks and its value as read; the track shape is already in
  // the evidence.
  auto refuse = [&](BlockFault fault, uint32_t value) {
    evidence.block = fault;
    evidence.blockValue = value;
    return none(evidence);
  };

  uint32_t bytesPerSector = readLe16(block + kBytesPerSectorOffset);
  uint32_t sectorsPerCluster = block[kSectorsPerClusterOffset];
  uint32_t reserved = readLe16(block + kReservedSectorsOffset);
  uint32_t tables = block[kTableCountOffset];
  uint32_t rootEntries = readLe16(block + kRootEntriesOffset);
  uint32_t media = block[kMediaByteOffset];
  uint32_t tableSectors = readLe16(block + kTableSectorsOffset);
  uint32_t sectorsPerTrack = readLe16(block + kSectorsPerTrackOffset);
  uint32_t heads = readLe16(block + kHeadsOffset);
  uint32_t total = readLe16(block + kTotalSectorsOffset);
  if (total == 0) total = readLe32(block + kLargeTotalSectorsOffset);

  // Comes first because later checks divide by bytesPerSector. Without the test for 0, a block
  // stating 0 would match tracks whose size no volume can have.
  if (tracks.sectorSize() == 0 || bytesPerSector != static_cast<uint32_t>(tracks.sectorSize())) {
    return refuse(BlockFault::kBytesPerSector, bytesPerSector);
  }
  if (!isPowerOfTwo(sectorsPerCluster) || sectorsPerCluster * bytesPerSector > kMaxClusterBytes) {
    return refuse(BlockFault::kSectorsPerCluster, sectorsPerCluster);
  }
  if (reserved < 1) return refuse(BlockFault::kReservedSectors, reserved);
  if (tables < 1 || tables > 2) return refuse(BlockFault::kTableCount, tables);
  // rootSectors() divides without a remainder, so a partial sector would shift the first data
  // sector. With 512-byte sectors 112 entries fill 7 sectors exactly, while 100 entries (3200
  // bytes) are refused.
  if (rootEntries < 1 || rootEntries * 32 % bytesPerSector != 0) {
    return refuse(BlockFault::kRootEntries, rootEntries);
  }
  if (!isMediaByte(media)) return refuse(BlockFault::kMediaByte, media);
  if (sectorsPerTrack != static_cast<uint32_t>(tracks.sectors) ||
      sectorsPerTrack * bytesPerSector > kMaxTrackBytes) {
    return refuse(BlockFault::kSectorsPerTrack, sectorsPerTrack);
  }
  if (heads < 1 || heads > 2) return refuse(BlockFault::kHeads, heads);

  VolumeLayout l;
  l.source = LayoutSource::kParameterBlock;
  l.sizeCode = tracks.sizeCode;
  l.sectorSize = static_cast<int>(bytesPerSector);
  l.sectorsPerTrack = static_cast<int>(sectorsPerTrack);
  l.heads = static_cast<int>(heads);
  l.reservedSectors = static_cast<int>(reserved);
  l.tableCount = static_cast<int>(tables);
  l.tableSectors = static_cast<int>(tableSectors);
  l.rootEntries = static_cast<int>(rootEntries);
  l.sectorsPerCluster = static_cast<int>(sectorsPerCluster);
  l.mediaByte = media;
  // Every count is at most 65,535 here, and the total is bounded by the
  // cylinders before it is taken.
  if (cylindersOf(total, sectorsPerTrack, heads) > diskCylinders) {
    return refuse(BlockFault::kTotalSectors, total);
  }
  l.totalSectors = static_cast<int>(total);
  // A total of 0 in both fields passes the cylinder test and is refused here.
  if (!completeLayout(l)) return refuse(BlockFault::kTotalSectors, total);
  if (l.clusterCount > kMaxClusters) {
    return refuse(BlockFault::kClusterCount, static_cast<uint32_t>(l.clusterCount));
  }
  // Needs clusterCount, so it comes last. For example, 354 clusters need 356 entries, or 534
  // bytes: two sectors of 512.
  if (tableSectors * bytesPerSector < tableBytes(l.tableEntries())) {
    return refuse(BlockFault::kTableSectors, tableSectors);
  }
  return l;
}

VolumeLayout VolumeLayout::fromMediaByte(const unsigned char* tableStart, TrackShape tracks,
                                         int diskCylinders) {
  LayoutEvidence evidence;
  evidence.tracks = tracks;
  // Stored before any test, so a refusal still reports the bytes found: FE FF FF becomes 0xFFFFFE.
  evidence.tableStart = tableStart[0] | (tableStart[1] << 8) | (tableStart[2] << 16);
  if (tableStart[1] != 0xFF || tableStart[2] != 0xFF) return none(evidence);
  for (const MediaLayout& m : kMediaLayouts) {
    // Sector size and count must match exactly, but the disk may have cylinders to spare: a
    // 77-cylinder layout fits a disk of 80.
    if (m.media != tableStart[0] || m.sizeCode != tracks.sizeCode ||
        m.sectorsPerTrack != tracks.sectors || m.cylinders > diskCylinders) {
      continue;
    }
    VolumeLayout l;
    l.source = LayoutSource::kMediaByte;
    l.sizeCode = m.sizeCode;
    l.sectorSize = 128 << m.sizeCode;
    l.sectorsPerTrack = m.sectorsPerTrack;
    l.heads = 2;
    l.totalSectors = m.cylinders * 2 * m.sectorsPerTrack;
    l.reservedSectors = 1;
    l.tableCount = 2;
    l.tableSectors = m.tableSectors;
    l.rootEntries = m.rootEntries;
    l.sectorsPerCluster = m.sectorsPerCluster;
    l.mediaByte = m.media;
    completeLayout(l);
    return l;
  }
  return none(evidence);
}

}  // namespace dimcut
