// A fault found on a disk: in the image container, in a sector the volume
// is read from, or in a directory entry and its chain of clusters. A fault
// is a fact with its numbers; how it is worded is the front end's matter.
#ifndef DIMCUT_VOLUME_FAULT_H_
#define DIMCUT_VOLUME_FAULT_H_

#include <cstdint>
#include <string>

#include "volume/Geometry.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

enum class FaultKind {
  // The container, found for the image as a whole.
  kImageEndsInHeader,  // value: the bytes of the header the image holds
  kImageWithoutDisk,   // not one whole disk header, and no part of one either
  kMoreDisksThanRead,  // value: the disks read; a whole header follows the last
  // The container, found for a disk as a whole.
  kDiskSmallerThanHeader,  // value: the disk size its header states
  kDiskPastImageEnd,       // value: the stated disk size; other: the bytes of it the image holds
  kTrackOutsideDisk,       // track[, lastTrack]: a run of tracks one after another
  kTrackPastImageEnd,      // track[, lastTrack]: a run of tracks one after another
  kNoVolume,               // evidence: what the disk holds instead of a layout the tool reads
  // A sector the volume is read from: the allocation table or directory
  // (for the disk) or a file's data (for the file).
  kSectorMissing,     // track, sector, area[, lastTrack, lastSector, wholeTracks]
  kSectorShort,       // track, sector, area; value: the data bytes the image holds
  kSectorDuplicated,  // track, sector, area; value: the records with its ID
  kSectorStatus,      // track, sector, area; value: the controller status
  kSectorDeleted,     // track, sector, area; value: the deleted-data mark
  // The allocation table's second copy differs from the first, which is
  // read: clusters: the entries that differ; cluster: the first of them;
  // value, other: its entry in the first copy and in the second.
  kTableCopiesDiffer,
  // Clusters the allocation table holds in use (neither free nor bad) that
  // no entry's chain reaches, in the whole tree of directories: clusters:
  // how many; cluster: the first of them.
  kClustersLost,
  // A directory entry.
  kChainBroken,         // clusters, needed, cluster, ending, value, other (bytes the file gets)
  kChainTooLong,        // clusters: in the chain; needed: what the size needs
  kClusterShared,       // cluster; path: the file or directory that uses it first
  kSizeNegative,        // value: the size
  kSizeBeyondDataArea,  // value: the size
  kDateInvalid,
  kTimeInvalid,
  kDuplicateEntry,   // an earlier live entry of its directory has the same 11 name bytes
  kNameControlByte,  // value: the first byte 0x01 to 0x1F in its name (0x05 leads a kanji)
  kDirectorySize,    // value: the size a directory's entry states, where it is not 0
  // A directory's own chain, where a recursive walk reads its entries.
  kDirectoryNotEntered,  // value: its first cluster; ending: what that is (kFree: the root's 0)
  kDirectoryChainCut,    // clusters, cluster, ending, value: as a broken chain
  // Its first two entries, which must be "." naming its own first cluster
  // and ".." naming the directory that holds it (0 for the root): cluster:
  // the one it should name; value: the one it names, or -1 where the
  // entry is not there.
  kDotEntryWrong,
  kDotDotEntryWrong,
};

// What a chain that does not end where its size does runs into.
enum class ChainEnding {
  kEndMark,  // an end mark, before the size is covered
  kFree,     // a cluster marked free
  // A reserved value: 1, 0xFF0 to 0xFF6, and on the fixed layout, where
  // only 0xFFF ends a chain, 0xFF8 to 0xFFE.
  kReserved,
  kBad,      // a cluster marked bad (0xFF7)
  kOutside,  // a number beyond the data area's clusters
  kLoop,     // a cluster the chain has passed before
};

// The part of the volume a sector belongs to.
enum class SectorArea { kAllocationTable, kDirectory, kSubdirectory, kFileData };

struct Fault {
  explicit Fault(FaultKind k) : kind(k) {}

  FaultKind kind;
  int track = 0;   // track index 0 to 163
  int sector = 0;  // sector number
  // Where the fault is one of a run of tracks, or of sectors in the
  // volume's order, that follow each other: the last of them; -1 where it
  // is of one track or sector alone. A run of missing sectors that begins
  // with the first sector of a track and ends with the last of one covers
  // `wholeTracks`.
  int lastTrack = -1;
  int lastSector = 0;
  bool wholeTracks = false;
  SectorArea area = SectorArea::kFileData;
  int64_t value = 0;
  int64_t other = 0;
  int clusters = 0;
  int needed = 0;
  // For a broken chain: the last cluster it passes, or with no cluster
  // passed, the first cluster of the entry; `value` is what that cluster's
  // table entry (or the entry's first cluster field) holds.
  unsigned cluster = 0;
  ChainEnding ending = ChainEnding::kEndMark;
  std::string path;  // code page 932
  // The layout's sector size, and its data area's size, where the words
  // name them or cap a size by them: those of the fixed layout unless the
  // disk has another.
  int sectorSize = kSectorSize;
  int64_t areaBytes = kDataAreaBytes;
  LayoutEvidence evidence;
};

// Whether `f`, found for a file, leaves it with bytes other than its disk
// held: a sector that is missing, short or that the controller could not
// read without error (a deleted-data mark is no error), or a chain that
// ends before the size.
inline bool damagesBytes(const Fault& f) {
  switch (f.kind) {
    case FaultKind::kSectorMissing:
    case FaultKind::kSectorShort:
    case FaultKind::kSectorStatus:
    case FaultKind::kChainBroken:
      return true;
    default:
      return false;
  }
}

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_FAULT_H_
