#include "volume/VolumeCheck.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "volume/SectorMap.h"

namespace dimcut {

namespace {

constexpr unsigned kFirstReservedMark = 0xFF0;
constexpr unsigned kBadCluster = 0xFF7;

// What a chain runs into at `value`, which is neither a data cluster nor
// an end mark of `table`.
ChainEnding endingOf(const ClusterTable& table, unsigned value) {
  if (value == 0) return ChainEnding::kFree;
  if (value == kBadCluster) return ChainEnding::kBad;
  // 1 and the values from 0xFF0 up are marks, never cluster numbers; which
  // of them end a chain is the layout's matter (only 0xFFF on the fixed
  // one).
  if (value == 1 || (value >= kFirstReservedMark && value < table.firstEndMark())) {
    return ChainEnding::kReserved;
  }
  return ChainEnding::kOutside;
}

// Walks the chain from `first`, storing each cluster passed in `passed`
// (room for kMaxClusterEntries) where it is given.
ChainWalk walk(const ClusterTable& table, unsigned first, uint16_t* passed) {
  ChainWalk w;
  std::bitset<kMaxClusterEntries> seen;
  w.next = first;
  while (table.isDataCluster(w.next) && !seen[w.next]) {
    unsigned cluster = w.next;
    seen[cluster] = true;
    if (passed != nullptr) passed[w.clusters] = static_cast<uint16_t>(cluster);
    ++w.clusters;
    w.last = cluster;
    w.next = table.entry(static_cast<int>(cluster));
    if (table.endsChain(w.next)) {
      w.ended = true;
      return w;
    }
  }
  w.looped = table.isDataCluster(w.next);
  return w;
}

}  // namespace

ChainWalk walkChain(const ClusterTable& clusters, unsigned first) {
  return walk(clusters, first, nullptr);
}

VolumeCheck::VolumeCheck() : first_(0), owners_(), entrySerial_(0), records_() {}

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

void VolumeCheck::examineDisk(DiskImage& image, const Volume& volume) {
  diskFaults_.clear();
  paths_.clear();
  std::fill(std::begin(owners_), std::end(owners_), -1);
  layout_ = volume.layout();
  // Every sector starts out unseen, as missing.
  first_ = layout_.firstTableSector();
  std::size_t sectors =
      layout_.readable() ? static_cast<std::size_t>(layout_.areaEndSector() - first_) : 0;
  sectors_.assign(sectors, SectorState{});
  sectorMarks_.assign(sectors, 0);
  entrySerial_ = 0;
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
  if (!layout_.readable()) {
    Fault f{FaultKind::kNoVolume};
    f.evidence = layout_.evidence;
    diskFaults_.push_back(f);
    return;
  }

  examineTracks(image);
  for (int k = 0; k < layout_.tableSectors; ++k) {
    sectorFaults(k, SectorArea::kAllocationTable, diskFaults_);
  }
  for (int k = 0; k < layout_.rootSectors(); ++k) {
    sectorFaults(layout_.firstRootSector() - first_ + k, SectorArea::kDirectory, diskFaults_);
  }
  if (layout_.tableCount > 1) compareTables(image, volume);
}

void VolumeCheck::examineTracks(DiskImage& image) {
  int end = layout_.areaEndSector();
  SectorMap map(layout_);
  int lastTrack = map.place(end - 1).track;
  for (int t = map.place(first_).track; t <= lastTrack; ++t) {
    int count = image.readTrackRecords(t, records_, kMaxTrackRecords);
    for (int i = 0; i < count; ++i) {
      const SectorRecordInfo& r = records_[i];
      if (r.id.c != t / 2 || r.id.h != t % 2 || r.id.n != layout_.sizeCode) continue;
      int s = map.sectorAt(t, r.id.r);
      if (s < first_ || s >= end) continue;
      SectorState& state = sectors_[static_cast<std::size_t>(s - first_)];
      // The first record with the ID is the one the load reads.
      if (state.records == 0) {
        state.deleted = r.deleted;
        state.status = r.status;
        state.present = r.dataPresent;
      }
      if (state.records < 255) ++state.records;
    }
  }
}

void VolumeCheck::compareTables(DiskImage& image, const Volume& volume) {
  int bytes = layout_.tableSectors * layout_.sectorSize;
  secondTable_.resize(static_cast<std::size_t>(bytes));
  SectorMap(layout_).read(image, layout_.firstTableSector() + layout_.tableSectors,
                          layout_.tableSectors, secondTable_.data());
  secondEntries_.unpack(secondTable_.data(), layout_);
  Fault f{FaultKind::kTableCopiesDiffer};
  for (int n = 0; n < volume.clusters.entryCount(); ++n) {
    unsigned first = volume.clusters.entry(n);
    unsigned second = secondEntries_.entry(n);
    if (first == second) continue;
    if (f.clusters++ == 0) {
      f.cluster = static_cast<unsigned>(n);
      f.value = first;
      f.other = second;
    }
  }
  if (f.clusters > 0) diskFaults_.push_back(f);
}

void VolumeCheck::sectorFaults(int k, SectorArea area, std::vector<Fault>& faults) const {
  const SectorState& s = sectors_[static_cast<std::size_t>(k)];
  PhysicalSector place = SectorMap(layout_).place(first_ + k);
  Fault f{FaultKind::kSectorMissing};
  f.track = place.track;
  f.sector = place.r;
  f.area = area;
  f.sectorSize = layout_.sectorSize;
  if (s.records == 0) {
    faults.push_back(f);
    return;
  }
  auto add = [&](FaultKind kind, int64_t value) {
    f.kind = kind;
    f.value = value;
    faults.push_back(f);
  };
  if (s.present < layout_.sectorSize) add(FaultKind::kSectorShort, s.present);
  if (s.records > 1) add(FaultKind::kSectorDuplicated, s.records);
  // A controller status of deleted data is the mark read without error:
  // the sector is told of once, as marked deleted.
  bool statusError = s.status != kSectorStatusNormal && s.status != kSectorStatusDeletedData;
  if (statusError) add(FaultKind::kSectorStatus, s.status);
  if (s.deleted != 0 || s.status == kSectorStatusDeletedData) {
    add(FaultKind::kSectorDeleted, s.deleted != 0 ? s.deleted : s.status);
  }
}

void VolumeCheck::nextEntry() {
  if (++entrySerial_ == 0) {
    std::fill(sectorMarks_.begin(), sectorMarks_.end(), 0);
    entrySerial_ = 1;
  }
}

void VolumeCheck::areaFaults(int offset, int length, SectorArea area, std::vector<Fault>& faults) {
  if (length <= 0) return;
  int size = layout_.sectorSize;
  int base = layout_.areaFirstSector() - first_;
  for (int k = base + offset / size; k <= base + (offset + length - 1) / size; ++k) {
    uint32_t& mark = sectorMarks_[static_cast<std::size_t>(k)];
    if (mark == entrySerial_) continue;
    mark = entrySerial_;
    sectorFaults(k, area, faults);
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
    } else if (e.size > volume.dataBytes()) {
      Fault f{FaultKind::kSizeBeyondDataArea};
      f.value = e.size;
      f.areaBytes = volume.dataBytes();
      faults.push_back(f);
    }
    chainFaults(volume, plan, faults);
    // Every sector the file's bytes are read from, once, in file order.
    nextEntry();
    for (int i = 0; i < plan.runCount; ++i) {
      areaFaults(plan.runs[i].offset, plan.runs[i].length, SectorArea::kFileData, faults);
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
  if (!volume.clusters.isDataCluster(e.firstCluster)) {
    Fault f{FaultKind::kDirectoryNotEntered};
    f.value = e.firstCluster;
    f.ending = endingOf(volume.clusters, e.firstCluster);
    faults.push_back(f);
    return;
  }
  // The clusters a recursive walk reads the directory's entries from: each
  // belongs to this directory, unless a file or directory before it passed
  // it (a loop back to a directory that holds it, or two directories on one
  // cluster, or a cross-link with a file).
  uint16_t passed[kMaxClusterEntries];
  ChainWalk w = walk(volume.clusters, e.firstCluster, passed);
  claimClusters(plan.path, passed, w.clusters, faults);
  if (!w.ended) {
    Fault f{FaultKind::kDirectoryChainCut};
    f.clusters = w.clusters;
    f.cluster = w.last;
    f.value = w.next;
    f.ending = w.looped ? ChainEnding::kLoop : endingOf(volume.clusters, w.next);
    faults.push_back(f);
  }
  nextEntry();
  for (int i = 0; i < w.clusters; ++i) {
    areaFaults(volume.clusterOffset(passed[i]), volume.clusterBytes(), SectorArea::kSubdirectory,
               faults);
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
  int64_t areaBytes = volume.dataBytes();
  int64_t covered = std::min<int64_t>(std::max<int64_t>(e.size, 0), areaBytes);
  int clusterBytes = volume.clusterBytes();
  int needed = static_cast<int>((covered + clusterBytes - 1) / clusterBytes);
  // An empty file has no chain at all.
  if (needed == 0 && e.firstCluster == 0) return;

  uint16_t passed[kMaxClusterEntries];
  ChainWalk w = walk(volume.clusters, e.firstCluster, passed);
  claimClusters(plan.path, passed, w.clusters, faults);

  Fault f{FaultKind::kChainBroken};
  f.clusters = w.clusters;
  f.needed = needed;
  f.cluster = w.last;
  f.value = w.next;
  f.other = plan.fileSize();
  f.areaBytes = areaBytes;
  if (w.ended) {
    if (w.clusters == needed) return;
    if (w.clusters > needed) f.kind = FaultKind::kChainTooLong;
    f.ending = ChainEnding::kEndMark;
  } else {
    f.ending = w.looped ? ChainEnding::kLoop : endingOf(volume.clusters, w.next);
  }
  faults.push_back(f);
}

}  // namespace dimcut
