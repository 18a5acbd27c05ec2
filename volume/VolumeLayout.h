// Where a disk's FAT12 volume lies: the size and numbering of its sectors,
// and where its allocation tables, root directory and clusters begin.
//
// A volume is a run of logical sectors, 0 to totalSectors - 1, laid over
// the disk's tracks: sector s lies in cylinder s / (spt * heads), head
// (s / spt) % heads, sector number s % spt + 1 (spt: sectors per track).
// A D88 disk numbers its tracks 2 * cylinder + head, whatever its heads.
//
//   reserved sectors | table copy 1 | (copy 2) | root directory | clusters 2, 3 ...
//
// Three kinds of layout are read:
//   - the fixed one (VolumeLayout::fixed, volume/Geometry.h), that of every
//     disk whose tracks hold five 1024-byte sectors: 80 tracks, ten
//     reserved sectors (tracks 0 and 1), one table sector, 64 root entries,
//     one sector a cluster; its table keeps rules of its own (only 0xFFF
//     ends a chain; 390 entries, one for every sector from track 2 on), and
//     its data area in memory begins at the table (areaFirstSector);
//   - a layout stated by the BIOS parameter block in the volume's first
//     sector (fromParameterBlock), where that block fits the disk;
//   - one of the layouts DOS defined by the media byte alone, which begins
//     the allocation table (fromMediaByte).
// On both of the latter a chain ends at any value from 0xFF8 to 0xFFF, as
// FAT12 defines it. A disk whose tracks hold other sectors and that has
// neither gets no layout: source kNone, with what was found instead.
#ifndef DIMCUT_VOLUME_VOLUMELAYOUT_H_
#define DIMCUT_VOLUME_VOLUMELAYOUT_H_

#include <cstdint>

namespace dimcut {

// The first data cluster: entries 0 and 1 of a table hold no cluster.
constexpr int kFirstDataCluster = 2;
// The most data clusters a FAT12 table numbers (4,084, clusters 2 to
// 4085), and the entries a table of them has.
constexpr int kMaxClusters = 4084;
constexpr int kMaxClusterEntries = kMaxClusters + 2;
// The most data one track holds: the densest track a D88 image describes
// is 12,500 raw bytes long, marks and gaps included.
constexpr int kMaxTrackBytes = 12500;
// A D88 disk has at most 82 cylinders of two heads (164 tracks), so no
// volume read from one is larger than this; nor, then, is any file.
constexpr int kMaxCylinders = 82;
constexpr int kMaxVolumeBytes = 2 * kMaxCylinders * kMaxTrackBytes;  // 2,050,000

// Where a BIOS parameter block states the sectors a track holds (u16, from
// the start of the volume's first sector).
constexpr int kBlockSectorsPerTrackOffset = 24;

// What the tracks of a disk hold, as the first of them show it: sectors of
// 128 << sizeCode bytes, this many a track.
struct TrackShape {
  int sizeCode = -1;  // -1: no track holds a sector
  int sectors = 0;    // distinct sector numbers of that size

  // Up to five 1024-byte sectors: a track of the fixed layout, whole or
  // damaged.
  bool isFixed() const { return sizeCode == 3 && sectors <= 5; }
  // The sector size, or 0 where it is none a volume can have.
  int sectorSize() const { return sizeCode >= 0 && sizeCode <= 3 ? 128 << sizeCode : 0; }
};

enum class LayoutSource {
  kFixed,           // the tracks hold five 1024-byte sectors
  kParameterBlock,  // the BIOS parameter block of the first sector
  kMediaByte,       // the media byte that begins the allocation table
  kNone,            // no volume the tool can read
};

// The first field of a parameter block that does not fit the disk.
enum class BlockFault {
  kNone,
  kUnreadable,         // the first sector cannot be read whole
  kBytesPerSector,     // not the size of the tracks' sectors (128 to 1024)
  kSectorsPerCluster,  // not a power of two, or clusters above 32 KiB
  kReservedSectors,    // none: the first sector is itself reserved
  kTableCount,         // not 1 or 2
  kRootEntries,        // none, or not filling whole sectors
  kMediaByte,          // not 0xF0 or 0xF8 to 0xFF
  kSectorsPerTrack,    // not the sectors the tracks hold, or more than a track can
  kHeads,              // not 1 or 2
  kTotalSectors,       // none beyond the directory, or more than the disk's cylinders hold
  kClusterCount,       // more than a FAT12 table numbers
  kTableSectors,       // too few for an entry of every cluster
};

// What a disk holds where it has no layout the tool reads.
struct LayoutEvidence {
  TrackShape tracks;
  BlockFault block = BlockFault::kNone;
  uint32_t blockValue = 0;  // the value of the field that does not fit
  // The first three bytes of the allocation table's first sector (logical
  // sector 1), the first lowest; -1 where that sector cannot be read.
  int64_t tableStart = -1;
};

struct VolumeLayout {
  LayoutSource source = LayoutSource::kNone;
  int sizeCode = 0;  // of every sector: 128 << sizeCode bytes
  int sectorSize = 0;
  int sectorsPerTrack = 0;
  int heads = 0;
  int cylinders = 0;  // those the volume's sectors reach
  int totalSectors = 0;
  int reservedSectors = 0;
  int tableCount = 0;
  int tableSectors = 0;  // of one copy
  int rootEntries = 0;
  int sectorsPerCluster = 0;
  int clusterCount = 0;  // data clusters, numbered from 2
  unsigned mediaByte = 0;
  LayoutEvidence evidence;  // for kNone

  // The fixed layout, and one for `evidence` that is none.
  static VolumeLayout fixed();
  static VolumeLayout none(const LayoutEvidence& evidence);

  // The layout `block` (a first sector of at least 64 bytes) states, on a
  // disk whose tracks hold `tracks` and whose track table reaches
  // `diskCylinders` cylinders; none, with evidence.block set, where a field
  // does not fit. What is taken:
  //   - bytes per sector: the size of the tracks' sectors, 128 to 1024;
  //   - sectors per cluster: a power of two, clusters of 32 KiB at most;
  //   - reserved sectors: at least one (the block's own);
  //   - tables: one or two;
  //   - root entries: at least one, filling whole sectors;
  //   - media byte: 0xF0 or 0xF8 to 0xFF;
  //   - sectors per track: the sectors the tracks hold, no more than
  //     kMaxTrackBytes of data;
  //   - heads: one or two;
  //   - total sectors (the 16-bit field, or where it is 0 the 32-bit one):
  //     more than the reserved, table and directory sectors, within the
  //     disk's cylinders;
  //   - 1 to 4,084 clusters, and sectors per table enough for an entry of
  //     each.
  // The jump, the name, the hidden sectors and the signature are not
  // looked at: disks of the Japanese machines differ in them.
  static VolumeLayout fromParameterBlock(const unsigned char* block, TrackShape tracks,
                                         int diskCylinders);

  // The layout named by the first three bytes of the allocation table,
  // `tableStart` (the media byte, 0xFF, 0xFF), where it is one DOS defined
  // without a parameter block and fits the tracks and cylinders:
  //   0xFE, 1024-byte sectors, 8 a track: 1.23 MB, 77 cylinders of two
  //        heads (the 2HD disks of the PC-98 and X68000, after the 8-inch
  //        double-sided disk), 2 tables of 2 sectors, 192 root entries;
  //   0xFF, 512-byte sectors, 8 a track: 320 KB, 40 cylinders of two heads
  //        (DOS 1.1's double-sided disk, the PC-98's 2D), 2 tables of one
  //        sector, 112 root entries, 2 sectors a cluster;
  //   0xFD, 512-byte sectors, 9 a track: 360 KB, the same with tables of 2
  //        sectors (DOS 2.0).
  // Each has one reserved sector, so its table begins in logical sector 1.
  static VolumeLayout fromMediaByte(const unsigned char* tableStart, TrackShape tracks,
                                    int diskCylinders);

  bool readable() const { return source != LayoutSource::kNone; }
  // The fixed layout's own rules hold for its table and its data area.
  bool isFixed() const { return source == LayoutSource::kFixed; }

  int firstTableSector() const { return reservedSectors; }
  int rootSectors() const { return rootEntries * 32 / sectorSize; }
  int firstRootSector() const { return reservedSectors + tableCount * tableSectors; }
  int firstDataSector() const { return firstRootSector() + rootSectors(); }
  int clusterBytes() const { return sectorsPerCluster * sectorSize; }
  int lastCluster() const { return clusterCount + 1; }
  // The sectors held as the data area in memory: on the fixed layout every
  // sector from the table on (tracks 2 to 79), elsewhere the clusters.
  int areaFirstSector() const { return isFixed() ? reservedSectors : firstDataSector(); }
  int areaEndSector() const { return firstDataSector() + clusterCount * sectorsPerCluster; }
  int areaBytes() const { return (areaEndSector() - areaFirstSector()) * sectorSize; }
  // The table's entries: on the fixed layout one for every sector of its
  // data area (390), elsewhere one for every cluster and the two marks.
  int tableEntries() const {
    return isFixed() ? areaEndSector() - areaFirstSector() : clusterCount + 2;
  }
  // The least table value that ends a chain: on the fixed layout 0xFFF
  // alone, elsewhere any from 0xFF8 up, as FAT12 defines it.
  unsigned firstEndMark() const { return isFixed() ? 0xFFF : 0xFF8; }
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_VOLUMELAYOUT_H_
