/*
 * Turns the fields of a fault, a layout or its evidence into one line of English, and a fault's
 * kind into its fixed name. faultWords chooses by kind and hands the longer cases to helpers,
 * which build their sentence from fragments such as areaWords and endingWords; faultText takes its
 * words over, and layoutText shares evidenceWords with the fault of a disk without a volume. The
 * fields of a fault change their meaning with its kind: value may be a byte count, a status, a
 * table entry or a cluster, so each case must read them as its own kind fills them. Nothing here
 * keeps state.
 */
#include "extract/FaultWording.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "extract/EntryName.h"
#include "extract/ListingText.h"
#include "image/DiskImage.h"

namespace dimcut {

namespace {

// Declared apart from its body because GCC takes the attribute on a declaration, not on a
// definition. It lets the compiler check the arguments of each call against its pattern, which
// matters as the widths are mixed: an int64_t needs PRId64.
std::string format(const char* pattern, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The result holds at most 255 characters, as vsnprintf cuts what goes beyond and still ends the
// buffer with a NUL. Text of open length, such as another entry's path, is therefore joined on
// with + and not passed through here.
std::string format(const char* pattern, ...) {
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// The words bring their own leading space, and any other area gives an empty string, so callers
// put %s directly after the number: "track 2 sector 2%s" reads well either way.
const char* areaWords(SectorArea area) {
  return area == SectorArea::kAllocationTable ? " (allocation table)"
         : area == SectorArea::kDirectory     ? " (root directory)"
         : area == SectorArea::kSubdirectory  ? " (directory)"
                                              : "";
}

std::string sectorName(const Fault& f) {
  return format("track %d sector %d%s", f.track, f.sector, areaWords(f.area));
}

// A run of missing sectors: "tracks 78-159 are missing", "track 4 is
// missing", "track 4 sectors 2-5 are missing", "track 4 sector 3 to track
// 6 sector 1 are missing"; one sector alone as any other sector's fault.
std::string missingWords(const Fault& f) {
  // A negative lastTrack marks a single sector, not a run. It must be tested first, since the
  // branches below print lastTrack and lastSector as the run's end.
  if (f.lastTrack < 0) return sectorName(f) + " is missing";
  const char* area = areaWords(f.area);
  // A run of whole tracks names no sectors: track 78 with lastTrack 159 gives "tracks 78-159 are
  // missing", and a lastTrack equal to track gives the singular form.
  if (f.wholeTracks) {
    if (f.lastTrack == f.track) return format("track %d%s is missing", f.track, area);
    return format("tracks %d-%d%s are missing", f.track, f.lastTrack, area);
  }
  if (f.lastTrack == f.track) {
    return format("track %d sectors %d-%d%s are missing", f.track, f.sector, f.lastSector, area);
  }
  return format("track %d sector %d to track %d sector %d%s are missing", f.track, f.sector,
                f.lastTrack, f.lastSector, area);
}

// The track table entries of a track, or of a run of them.
std::string trackEntryWords(const Fault& f, const char* where) {
  if (f.lastTrack < 0) return format("the track table entry of track %d leads %s", f.track, where);
  return format("the track table entries of tracks %d-%d lead %s", f.track, f.lastTrack, where);
}

std::string statusWords(int64_t status) {
  switch (status) {
    case kSectorStatusDataCrcError:
      return "has a data CRC error";
    case kSectorStatusIdCrcError:
      return "has an ID CRC error";
    case kSectorStatusNoAddressMark:
      return "has no address mark";
    case kSectorStatusNoDataMark:
      return "has no data mark";
    default:
      return format("has the controller status 0x%02X", static_cast<unsigned>(status));
  }
}

// Why the chain stops at `f.cluster`, whose entry holds `f.value`.
std::string endingWords(const Fault& f) {
  // For a reserved ending the value is a table entry, shown as the three hex digits of its 12
  // bits, so 1 reads 0x001. For an outside or a loop ending it is a cluster number, shown in
  // decimal like f.cluster.
  unsigned value = static_cast<unsigned>(f.value);
  switch (f.ending) {
    case ChainEnding::kEndMark:
      return format("cluster %u ends it", f.cluster);
    case ChainEnding::kFree:
      return format("cluster %u is marked free", f.cluster);
    case ChainEnding::kReserved:
      return format("cluster %u holds the reserved value 0x%03X", f.cluster, value);
    case ChainEnding::kBad:
      return format("cluster %u is marked bad", f.cluster);
    case ChainEnding::kOutside:
      return format("cluster %u leads to cluster %u, outside the data area", f.cluster, value);
    case ChainEnding::kLoop:
      return format("cluster %u leads back to cluster %u", f.cluster, value);
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so
  // compilers can warn when a new ending gets no words.
  return std::string();
}

// The first cluster field itself is no cluster of the data area.
std::string firstClusterWords(const Fault& f) {
  unsigned value = static_cast<unsigned>(f.value);
  // The default takes every other ending, an end mark included: a first cluster of 0xFFF there
  // reads "its first cluster, 4095, lies outside the data area".
  switch (f.ending) {
    case ChainEnding::kFree:
      return "its first cluster is 0";
    case ChainEnding::kReserved:
      return format("its first cluster is the reserved value 0x%03X", value);
    case ChainEnding::kBad:
      return "its first cluster is the bad mark 0xFF7";
    default:
      return format("its first cluster, %u, lies outside the data area", value);
  }
}

// Why a directory's first cluster gives no directory to enter: as a
// file's, but that 0 is the root's own.
std::string directoryStartWords(const Fault& f) {
  if (f.ending == ChainEnding::kFree) return "its first cluster, 0, is the root directory's";
  return firstClusterWords(f);
}

std::string chainWords(const Fault& f, const DirectoryEntry* entry) {
  // The size to compare with is 0 without an entry or for a negative size, and is capped at the
  // data area. A stated size of 5000000 on an area of 1250000 bytes thus reads "of 1250000 bytes",
  // not a number the disk could never deliver.
  int64_t size = entry != nullptr && entry->size > 0 ? entry->size : 0;
  if (size > f.areaBytes) size = f.areaBytes;
  std::string gets = format("; the file gets %" PRId64 " of %" PRId64 " bytes", f.other, size);
  // Tested before the counts: a chain of 5 clusters where 3 are needed would otherwise fall into
  // the branch for clusters >= needed and be worded by its ending.
  if (f.kind == FaultKind::kChainTooLong) {
    return format("chain has %d clusters where the size needs %d", f.clusters, f.needed);
  }
  // Must come before the next test, because a needed count of 0 would make 0 >= 0 true and call
  // endingWords for a cluster the chain never had. The bytes are mentioned only where the size
  // promises some.
  if (f.clusters == 0) return "has no chain: " + firstClusterWords(f) + (size > 0 ? gets : "");
  if (f.clusters >= f.needed) {
    return format("chain does not end after the %d clusters the size needs (", f.needed) +
           endingWords(f) + ")";
  }
  std::string words =
      format("chain ends after %d of %d clusters (", f.clusters, f.needed) + endingWords(f) + ")";
  // An end mark that comes too early does not stop the reading, so the file may still be whole.
  // With a size of 10240, f.other at 10240 adds nothing more, while 8192 adds "; the file gets
  // 8192 of 10240 bytes". Other endings always state the bytes.
  if (f.ending == ChainEnding::kEndMark) {
    words += "; the rest is read from the following sectors";
    if (f.other < size) words += gets;
    return words;
  }
  return words + gets;
}

// What a parameter block states in the field that does not fit.
std::string blockWords(BlockFault fault, uint32_t value) {
  // Cases that fit the shared sentence at the end set this and break, so kHeads with the value 3
  // gives "states 3 heads"; the others return their own words. A new case must do one or the
  // other, as a null must not reach %s.
  const char* field = nullptr;
  switch (fault) {
    case BlockFault::kNone:
      return std::string();
    case BlockFault::kUnreadable:
      return "its first sector cannot be read";
    case BlockFault::kBytesPerSector:
      field = "bytes a sector";
      break;
    case BlockFault::kSectorsPerCluster:
      field = "sectors a cluster";
      break;
    case BlockFault::kReservedSectors:
      field = "reserved sectors";
      break;
    case BlockFault::kTableCount:
      field = "allocation tables";
      break;
    case BlockFault::kRootEntries:
      field = "root directory entries";
      break;
    case BlockFault::kMediaByte:
      return format("the parameter block of its first sector states the media byte 0x%02X", value);
    case BlockFault::kSectorsPerTrack:
      field = "sectors a track";
      break;
    case BlockFault::kHeads:
      field = "heads";
      break;
    case BlockFault::kTotalSectors:
      field = "sectors in all";
      break;
    case BlockFault::kClusterCount:
      return format(
          "the parameter block of its first sector gives %u clusters, more than "
          "FAT12 numbers",
          value);
    case BlockFault::kTableSectors:
      field = "sectors an allocation table, too few for its clusters";
      break;
  }
  return format("the parameter block of its first sector states %u %s", value, field);
}

}  // namespace

// A const at namespace scope would be local to this file; the extern declaration in the header
// gives it external linkage.
const char kNoVolumeWords[] = "no FAT12 volume that dimcut can read";

std::string evidenceWords(const LayoutEvidence& e) {
  // A sector holds 128 << code bytes, so code 3 gives 1024. The limit of 23 keeps the shift within
  // an int: 128 << 23 is 2^30, and one step more would overflow. Codes outside the range are shown
  // as they are.
  std::string words = e.tracks.sizeCode >= 0 && e.tracks.sizeCode <= 23
                          ? format("its tracks hold %d sectors of %d bytes", e.tracks.sectors,
                                   128 << e.tracks.sizeCode)
                          : format("its tracks hold %d sectors of the size code %d",
                                   e.tracks.sectors, e.tracks.sizeCode);
  std::string block = blockWords(e.block, e.blockValue);
  if (!block.empty()) words += "; " + block;
  if (e.tableStart < 0) return words + "; its allocation table cannot be read";
  // The table's first three bytes are packed with the first one lowest: 0xFFFFFE prints as FE FF
  // FF. The last is shifted but not masked, so the value must not exceed 24 bits. A negative one,
  // sorted out above, means that the table was not read.
  unsigned start = static_cast<unsigned>(e.tableStart);
  return words + format(
                     "; its allocation table begins with %02X %02X %02X, no media byte of a "
                     "layout without a parameter block",
                     start & 0xFF, (start >> 8) & 0xFF, start >> 16);
}

std::string layoutText(const VolumeLayout& l) {
  if (!l.readable()) return std::string(kNoVolumeWords) + ": " + evidenceWords(l.evidence);
  std::string geometry =
      format("%d-byte sectors, %d a track, %d cylinders of %d head%s", l.sectorSize,
             l.sectorsPerTrack, l.cylinders, l.heads, l.heads == 1 ? "" : "s");
  switch (l.source) {
    case LayoutSource::kFixed:
      return "the fixed layout (" + geometry + ")";
    case LayoutSource::kParameterBlock:
      return geometry + ", from the parameter block";
    case LayoutSource::kMediaByte:
      return geometry + format(", from the media byte 0x%02X", l.mediaByte);
    case LayoutSource::kNone:
      break;
  }
  return geometry;
}

std::string faultWords(const Fault& f, const DirectoryEntry* entry) {
  switch (f.kind) {
    case FaultKind::kImageEndsInHeader:
      return format("the image ends %" PRId64 " bytes into the disk's header of %d bytes", f.value,
                    kDiskHeaderSize);
    case FaultKind::kImageWithoutDisk:
      return "the image holds no disk";
    case FaultKind::kMoreDisksThanRead:
      return format("the image holds more disks than the %" PRId64 " read", f.value);
    case FaultKind::kDiskSmallerThanHeader:
      return format("the disk header states a size of %" PRId64
                    " bytes, less than the %d bytes of the header",
                    f.value, kDiskHeaderSize);
    case FaultKind::kDiskPastImageEnd:
      // Here f.other is what the image really holds of the disk and f.value is the size its header
      // claims.
      return format("the image ends %" PRId64 " bytes into the disk, whose header states %" PRId64
                    " bytes",
                    f.other, f.value);
    case FaultKind::kTrackOutsideDisk:
      return trackEntryWords(f, "outside the disk");
    case FaultKind::kTrackPastImageEnd:
      return trackEntryWords(f, "past the end of the image");
    case FaultKind::kNoVolume:
      return std::string(kNoVolumeWords) + ": " + evidenceWords(f.evidence);
    case FaultKind::kSectorMissing:
      return missingWords(f);
    case FaultKind::kSectorShort:
      return sectorName(f) + format(" is short: %" PRId64 " of %d bytes", f.value, f.sectorSize);
    case FaultKind::kSectorDuplicated:
      return sectorName(f) +
             format(" is recorded %" PRId64 " times in its track; the first is read", f.value);
    case FaultKind::kSectorStatus:
      return sectorName(f) + " " + statusWords(f.value);
    case FaultKind::kSectorDeleted:
      return sectorName(f) + " carries a deleted-data mark";
    case FaultKind::kTableCopiesDiffer:
      // The count in f.clusters covers all differing entries, but only the first is shown: f.value
      // is its entry in the first copy, f.other the one in the second.
      return format(
          "the allocation table's second copy differs from the first in %d %s, the "
          "first at cluster %u (0x%03X against 0x%03X); the first copy is read",
          f.clusters, f.clusters == 1 ? "entry" : "entries", f.cluster,
          static_cast<unsigned>(f.value), static_cast<unsigned>(f.other));
    case FaultKind::kClustersLost:
      return f.clusters == 1
                 ? format("cluster %u is marked in use, but no file or directory reaches it",
                          f.cluster)
                 : format(
                       "%d clusters are marked in use, but no file or directory reaches them "
                       "(the first is cluster %u)",
                       f.clusters, f.cluster);
    case FaultKind::kChainBroken:
    case FaultKind::kChainTooLong:
      return chainWords(f, entry);
    case FaultKind::kClusterShared:
      // The path is joined as raw code page 932 bytes. faultText repeats this sentence with the
      // path converted, so a change of the words belongs in both places.
      return format("cluster %u is also used by ", f.cluster) + f.path;
    case FaultKind::kSizeNegative:
      return format("size %" PRId64 " is negative; the file gets no bytes", f.value);
    case FaultKind::kSizeBeyondDataArea:
      return format("size %" PRId64 " is larger than the data area (%" PRId64 " bytes)", f.value,
                    f.areaBytes);
    case FaultKind::kDateInvalid:
      // The words quote the date from the entry itself, not from the fault. Without an entry the
      // case leaves the switch and the kind's short name, "date-invalid", is returned; the time
      // case below does the same.
      if (entry == nullptr) break;
      return "date " + dateText(*entry) + " is not a valid date";
    case FaultKind::kDuplicateEntry:
      return "an earlier entry of its directory has the same name";
    case FaultKind::kNameControlByte:
      return format("its name holds the control byte 0x%02X", static_cast<unsigned>(f.value));
    case FaultKind::kDirectorySize:
      return format("a directory with the size %" PRId64 " where it must be 0", f.value);
    case FaultKind::kDotEntryWrong:
      // A negative value stands for an absent entry. Zero cannot, because it is a cluster number
      // an entry may really hold: a ".." entry names the root directory by 0.
      if (f.value < 0) return "its \".\" entry is missing";
      return format("its \".\" entry names cluster %" PRId64 ", not its own cluster %u", f.value,
                    f.cluster);
    case FaultKind::kDotDotEntryWrong:
      if (f.value < 0) return "its \"..\" entry is missing";
      return format("its \"..\" entry names cluster %" PRId64
                    ", not cluster %u of the directory holding it",
                    f.value, f.cluster);
    case FaultKind::kDirectoryNotEntered:
      return "is not entered: " + directoryStartWords(f);
    case FaultKind::kDirectoryChainCut:
      return format("directory chain ends after %d %s without an end mark (", f.clusters,
                    f.clusters == 1 ? "cluster" : "clusters") +
             endingWords(f) + ")";
    case FaultKind::kTimeInvalid:
      if (entry == nullptr) break;
      return "time " + clockText(*entry) + " is not a valid time";
  }
  return faultKindName(f.kind);
}

std::string faultText(const Fault& f, const DirectoryEntry* entry) {
  // The words are ASCII but for the path a shared cluster names.
  if (f.kind == FaultKind::kClusterShared) {
    // This case is worded here rather than converted from the result of faultWords, since
    // displayPath is meant for the path alone.
    return format("cluster %u is also used by ", f.cluster) + displayPath(f.path.c_str());
  }
  return faultWords(f, entry);
}

// Scripts match on these names, so they stay as they are even when the wording of a fault changes.
// A new kind needs its case here and in faultWords, which falls back on this name.
const char* faultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kImageEndsInHeader:
      return "image-ends-in-header";
    case FaultKind::kImageWithoutDisk:
      return "image-without-disk";
    case FaultKind::kMoreDisksThanRead:
      return "more-disks-than-read";
    case FaultKind::kDiskSmallerThanHeader:
      return "disk-smaller-than-header";
    case FaultKind::kDiskPastImageEnd:
      return "disk-past-image-end";
    case FaultKind::kTrackOutsideDisk:
      return "track-outside-disk";
    case FaultKind::kTrackPastImageEnd:
      return "track-past-image-end";
    case FaultKind::kNoVolume:
      return "no-volume";
    case FaultKind::kSectorMissing:
      return "sector-missing";
    case FaultKind::kSectorShort:
      return "sector-short";
    case FaultKind::kSectorDuplicated:
      return "sector-duplicated";
    case FaultKind::kSectorStatus:
      return "sector-status";
    case FaultKind::kSectorDeleted:
      return "sector-deleted";
    case FaultKind::kTableCopiesDiffer:
      return "table-copies-differ";
    case FaultKind::kClustersLost:
      return "clusters-lost";
    case FaultKind::kChainBroken:
      return "chain-broken";
    case FaultKind::kChainTooLong:
      return "chain-too-long";
    case FaultKind::kClusterShared:
      return "cluster-shared";
    case FaultKind::kSizeNegative:
      return "size-negative";
    case FaultKind::kSizeBeyondDataArea:
      return "size-beyond-data-area";
    case FaultKind::kDateInvalid:
      return "date-invalid";
    case FaultKind::kTimeInvalid:
      return "time-invalid";
    case FaultKind::kDuplicateEntry:
      return "duplicate-entry";
    case FaultKind::kNameControlByte:
      return "name-control-byte";
    case FaultKind::kDirectorySize:
      return "directory-size";
    case FaultKind::kDotEntryWrong:
      return "dot-entry-wrong";
    case FaultKind::kDotDotEntryWrong:
      return "dotdot-entry-wrong";
    case FaultKind::kDirectoryNotEntered:
      return "directory-not-entered";
    case FaultKind::kDirectoryChainCut:
      return "directory-chain-cut";
  }
  return "fault";
}

}  // namespace dimcut
