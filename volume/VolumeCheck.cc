#include "volume/VolumeCheck.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace dimcut {

namespace {

constexpr unsigned kFirstReservedMark = 0xFF0;
constexpr unsigned kBadCluster = 0xFF7;

ChainEnding endingOf(unsigned value) {
  if (value == 0) return ChainEnding::kFree;
  if (value == kBadCluster) return ChainEnding::kBad;
  // 1 and the values from 0xFF0 up are marks, never cluster numbers; on
  // this volume only 0xFFF ends a chain.
  if (value == 1 || (value >= kFirstReservedMark && value < kEndOfChain)) {
    return ChainEnding::kReserved;
  }
  return ChainEnding::kOutside;
}

int trackOfSector(int k) { return kVolumeFirstTrack + k / kSectorsPerTrack; }
int numberOfSector(int k) { return kFirstSectorNumber + k % kSectorsPerTrack; }

// Walks the chain from `first`, storing each cluster passed in `passed`
// (room for kClusterTableEntries) where it is given.
ChainWalk walk(const ClusterTable& table, unsigned first, uint16_t* passed) {
  ChainWalk w;
  std::bitset<kClusterTableEntries> seen;
  w.next = first;
  while (ClusterTable::isDataCluster(w.next) && !seen[w.next]) {
    unsigned cluster = w.next;
    seen[cluster] = true;
    if (passed != nullptr) passed[w.clusters] = static_cast<uint16_t>(cluster);
    ++w.clusters;
    w.last = cluster;
    w.next = table.entry(static_cast<int>(cluster));
    if (w.next == kEndOfChain) {
      w.ended = true;
      return w;
    }
  }
  w.looped = ClusterTable::isDataCluster(w.next);
  return w;
}

}  // namespace

ChainWalk walkChain(const ClusterTable& clusters, unsigned first) {
  return walk(clusters, first, nullptr);
}

VolumeCheck::VolumeCheck() : sectors_(), owners_(), sectorMarks_(), entrySerial_(0), records_() {}

void VolumeCheck::examineImage(const DiskImage& image, std::vector<Fault>& faults) {
  if (image.cutHeaderAt() >= 0) {
    Fault f{FaultKind::kImageEndsInHeader};
    f.value = image.imageSize() - image.cutHeaderAt();
    faults.push_back(f);
  } else if (image.diskCount() == 0) {
    // An empty file: nothing in it is a disk. (A file shorter than a
    // header is reported as the header it ends inside, above.)
    faults.push_back(Fault{FaultKind::kImageWithoutDisk});
  }
  if (image.hasMoreDisks()) {
    Fault f{FaultKind::kMoreDisksThanRead};
    f.value = image.diskCount();
    faults.push_back(f);
  }
}

void VolumeCheck::examineDisk(DiskImage& image) {
  diskFaults_.clear();
  paths_.clear();
  std::fill(std::begin(owners_), std::end(owners_), -1);
  if (image.diskOffset() < 0) return;

  int64_t size = image.diskSize();
  if (size < kDiskHeaderSize) {
    Fault f{FaultKind::kDiskSmallerThanHeader};
    f.value = size;
    diskFaults_.push_back(f);
  } else if (image.diskOffset() + size > image.imageSize()) {
    Fault f{FaultKind::kDiskPastImageEnd};
    f.value = size;
    f.other = image.imageSize() - image.diskOffset();
    diskFaults_.push_back(f);
  }
  for (int t = 0; t < kMaxTracks; ++t) {
    TrackPlace place = image.trackPlace(t);
    if (place != TrackPlace::kOutsideDisk && place != TrackPlace::kPastImageEnd) continue;
    Fault f{place == TrackPlace::kOutsideDisk ? FaultKind::kTrackOutsideDisk
                                              : FaultKind::kTrackPastImageEnd};
    f.track = t;
    diskFaults_.push_back(f);
  }

  examineTracks(image);
  sectorFaults(0, SectorArea::kAllocationTable, diskFaults_);
  for (int k = 1; k <= kDirectorySectors; ++k) sectorFaults(k, SectorArea::kDirectory, diskFaults_);
}

void VolumeCheck::examineTracks(DiskImage& image) {
  std::memset(sectors_, 0, sizeof sectors_);
  for (int t = kVolumeFirstTrack; t < kTracksPerDisk; ++t) {
    int count = image.readTrackRecords(t, records_, kMaxTrackRecords);
    for (int i = 0; i < count; ++i) {
      const SectorRecordInfo& r = records_[i];
      if (r.id.c != t / 2 || r.id.h != t % 2 || r.id.n != kSectorSizeCode ||
          r.id.r < kFirstSectorNumber || r.id.r > kLastSectorNumber) {
        continue;
      }
      SectorState& s =
          sectors_[(t - kVolumeFirstTrack) * kSectorsPerTrack + r.id.r - kFirstSectorNumber];
      // The first record with the ID is the one the load reads.
      if (s.records == 0) {
        s.deleted = r.deleted;
        s.status = r.status;
        s.present = r.dataPresent;
      }
      if (s.records < 255) ++s.records;
    }
  }
}

void VolumeCheck::sectorFaults(int k, SectorArea area, std::vector<Fault>& faults) const {
  const SectorState& s = sectors_[k];
  Fault f{FaultKind::kSectorMissing};
  f.track = trackOfSector(k);
  f.sector = numberOfSector(k);
  f.area = area;
  if (s.records == 0) {
    faults.push_back(f);
    return;
  }
  auto add = [&](FaultKind kind, int64_t value) {
    f.kind = kind;
    f.value = value;
    faults.push_back(f);
  };
  if (s.present < kSectorSize) add(FaultKind::kSectorShort, s.present);
  if (s.records > 1) add(FaultKind::kSectorDuplicated, s.records);
  if (s.status != kSectorStatusNormal) add(FaultKind::kSectorStatus, s.status);
  if (s.deleted != 0) add(FaultKind::kSectorDeleted, s.deleted);
}

void VolumeCheck::nextEntry() {
  if (++entrySerial_ == 0) {
    std::memset(sectorMarks_, 0, sizeof sectorMarks_);
    entrySerial_ = 1;
  }
}

void VolumeCheck::examineEntry(const Volume& volume, const EntryPlan& plan, bool entered,
                               std::vector<Fault>& faults) {
  const DirectoryEntry& e = plan.entry;
  // A slot of a long name is part of the entry after it, which is checked
  // in its place.
  if (e.isLongNameSlot()) return;
  if (plan.kind == EntryKind::kFile) {
    if (e.size < 0) {
      Fault f{FaultKind::kSizeNegative};
      f.value = e.size;
      faults.push_back(f);
    } else if (e.size > kDataAreaBytes) {
      Fault f{FaultKind::kSizeBeyondDataArea};
      f.value = e.size;
      faults.push_back(f);
    }
    chainFaults(volume, plan, faults);
    // Every sector the file's bytes are read from, once, in file order.
    nextEntry();
    for (int i = 0; i < plan.runCount; ++i) {
      const DataRun& run = plan.runs[i];
      if (run.length <= 0) continue;
      for (int k = run.offset / kSectorSize; k <= (run.offset + run.length - 1) / kSectorSize;
           ++k) {
        if (sectorMarks_[k] == entrySerial_) continue;
        sectorMarks_[k] = entrySerial_;
        sectorFaults(k, SectorArea::kFileData, faults);
      }
    }
  }
  if (plan.kind == EntryKind::kDirectory && entered) directoryFaults(volume, plan, faults);
  if (!e.hasValidDate()) faults.push_back(Fault{FaultKind::kDateInvalid});
  if (!e.hasValidTime()) faults.push_back(Fault{FaultKind::kTimeInvalid});
}

void VolumeCheck::directoryFaults(const Volume& volume, const EntryPlan& plan,
                                  std::vector<Fault>& faults) {
  const DirectoryEntry& e = plan.entry;
  // A first cluster that is no data cluster gives no directory to enter:
  // 0 is the root's own, the others are marks or lie outside.
  if (!ClusterTable::isDataCluster(e.firstCluster)) {
    Fault f{FaultKind::kDirectoryNotEntered};
    f.value = e.firstCluster;
    f.ending = endingOf(e.firstCluster);
    faults.push_back(f);
    return;
  }
  // The clusters a recursive walk reads the directory's entries from: each
  // belongs to this directory, unless a file or directory before it passed
  // it (a loop back to a directory that holds it, or two directories on one
  // cluster, or a cross-link with a file).
  uint16_t passed[kClusterTableEntries];
  ChainWalk w = walk(volume.clusters, e.firstCluster, passed);
  claimClusters(plan.path, passed, w.clusters, faults);
  if (!w.ended) {
    Fault f{FaultKind::kDirectoryChainCut};
    f.clusters = w.clusters;
    f.cluster = w.last;
    f.value = w.next;
    f.ending = w.looped ? ChainEnding::kLoop : endingOf(w.next);
    faults.push_back(f);
  }
  nextEntry();
  for (int i = 0; i < w.clusters; ++i) {
    int k = clusterOffset(passed[i]) / kSectorSize;
    if (sectorMarks_[k] == entrySerial_) continue;
    sectorMarks_[k] = entrySerial_;
    sectorFaults(k, SectorArea::kSubdirectory, faults);
  }
}

void VolumeCheck::claimClusters(const char* path, const uint16_t* clusters, int count,
                                std::vector<Fault>& faults) {
  int self = static_cast<int>(paths_.size());
  paths_.emplace_back(path);
  std::vector<int> named;
  for (int i = 0; i < count; ++i) {
    int& owner = owners_[clusters[i]];
    if (owner < 0) {
      owner = self;
    } else if (owner != self && std::find(named.begin(), named.end(), owner) == named.end()) {
      named.push_back(owner);
      Fault f{FaultKind::kClusterShared};
      f.cluster = clusters[i];
      f.path = paths_[static_cast<std::size_t>(owner)];
      faults.push_back(f);
    }
  }
}

void VolumeCheck::chainFaults(const Volume& volume, const EntryPlan& plan,
                              std::vector<Fault>& faults) {
  const DirectoryEntry& e = plan.entry;
  int64_t covered = std::min<int64_t>(std::max<int64_t>(e.size, 0), kDataAreaBytes);
  int needed = static_cast<int>((covered + kClusterSize - 1) / kClusterSize);
  // An empty file has no chain at all.
  if (needed == 0 && e.firstCluster == 0) return;

  uint16_t passed[kClusterTableEntries];
  ChainWalk w = walk(volume.clusters, e.firstCluster, passed);
  claimClusters(plan.path, passed, w.clusters, faults);

  Fault f{FaultKind::kChainBroken};
  f.clusters = w.clusters;
  f.needed = needed;
  f.cluster = w.last;
  f.value = w.next;
  f.other = plan.fileSize();
  if (w.ended) {
    if (w.clusters == needed) return;
    if (w.clusters > needed) f.kind = FaultKind::kChainTooLong;
    f.ending = ChainEnding::kEndMark;
  } else {
    f.ending = w.looped ? ChainEnding::kLoop : endingOf(w.next);
  }
  faults.push_back(f);
}

}  // namespace dimcut
