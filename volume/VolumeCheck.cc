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
  names_.clear();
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
    // A cut image loses every track after the cut: the tracks that follow
    // each other with the same fault are one fault.
    if (!diskFaults_.empty() && diskFaults_.back().kind == f.kind &&
        std::max(diskFaults_.back().track, diskFaults_.back().lastTrack) == t - 1) {
      diskFaults_.back().lastTrack = t;
      continue;
    }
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
  findLostClusters(volume);
}

void VolumeCheck::findLostClusters(const Volume& volume) {
  const ClusterTable& table = volume.clusters;
  std::size_t count = static_cast<std::size_t>(table.entryCount());
  reached_.assign(count, false);
  directoryClusters_.assign(count, false);
  pendingDirectories_.clear();
  reachFrom(volume, volume.directory, volume.rootEntries(), true);
  // Each cluster is read as a directory's at most once, so a tree that
  // loops, or two directories on one chain, end.
  int perCluster = volume.clusterBytes() / kDirectoryEntrySize;
  while (!pendingDirectories_.empty()) {
    unsigned cluster = pendingDirectories_.back();
    pendingDirectories_.pop_back();
    for (;;) {
      directoryClusters_[cluster] = true;
      const unsigned char* raw = volume.data + volume.clusterOffset(cluster);
      if (!reachFrom(volume, raw, perCluster, false)) break;
      unsigned next = table.entry(static_cast<int>(cluster));
      if (!table.isDataCluster(next) || directoryClusters_[next]) break;
      cluster = next;
    }
  }
  Fault f{FaultKind::kClustersLost};
  for (std::size_t n = 0; n < count; ++n) {
    unsigned value = table.entry(static_cast<int>(n));
    if (!table.isDataCluster(static_cast<unsigned>(n)) || reached_[n] || value == 0 ||
        value == kBadCluster) {
      continue;
    }
    if (f.clusters++ == 0) f.cluster = static_cast<unsigned>(n);
  }
  if (f.clusters > 0) diskFaults_.push_back(f);
}

bool VolumeCheck::reachFrom(const Volume& volume, const unsigned char* raw, int count,
                            bool inRoot) {
  const ClusterTable& table = volume.clusters;
  uint16_t passed[kMaxClusterEntries];
  for (int i = 0; i < count; ++i, raw += kDirectoryEntrySize) {
    if (raw[kEntryNameOffset] == kEntryEndOfDirectory) return false;
    if (raw[kEntryNameOffset] == kEntryDeleted) continue;
    DirectoryEntry e = DirectoryEntry::decode(raw);
    if (e.isLongNameSlot()) continue;
    // "." and ".." name the directory itself and the one holding it.
    if (!inRoot && e.storedName[0] == '.') continue;
    ChainWalk w = walk(table, e.firstCluster, passed);
    for (int k = 0; k < w.clusters; ++k) reached_[passed[k]] = true;
    bool directory = (e.attributes & (kAttrDirectory | kAttrVolumeLabel)) == kAttrDirectory;
    if (directory && table.isDataCluster(e.firstCluster) && !directoryClusters_[e.firstCluster]) {
      directoryClusters_[e.firstCluster] = true;
      pendingDirectories_.push_back(e.firstCluster);
    }
  }
  return true;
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
  SectorMap map(layout_);
  PhysicalSector place = map.place(first_ + k);
  Fault f{FaultKind::kSectorMissing};
  f.track = place.track;
  f.sector = place.r;
  f.area = area;
  f.sectorSize = layout_.sectorSize;
  if (s.records == 0) {
    // Missing sectors that follow each other in one area (a track that is
    // not there, an image cut short) are one fault.
    if (k > 0 && !faults.empty()) {
      Fault& last = faults.back();
      PhysicalSector before = map.place(first_ + k - 1);
      bool run = last.lastTrack >= 0;
      if (last.kind == FaultKind::kSectorMissing && last.area == area &&
          (run ? last.lastTrack : last.track) == before.track &&
          (run ? last.lastSector : last.sector) == before.r) {
        last.lastTrack = place.track;
        last.lastSector = place.r;
        last.wholeTracks = last.sector == 1 && place.r == layout_.sectorsPerTrack;
        return;
      }
    }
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
  // Two live entries of one name in one directory: the walk hands both
  // over, and where both are files the later one's replaces the earlier's.
  std::string key(2, '\0');
  key[0] = static_cast<char>(plan.directoryCluster & 0xFF);
  key[1] = static_cast<char>(plan.directoryCluster >> 8);
  key.append(reinterpret_cast<const char*>(e.storedName), sizeof e.storedName);
  if (++names_[key] > 1) faults.push_back(Fault{FaultKind::kDuplicateEntry});
  for (std::size_t i = 0; i < sizeof e.storedName; ++i) {
    unsigned char b = e.storedName[i];
    // A first byte 0x05 stands for a name's leading 0xE5, a kanji's lead
    // byte, which would otherwise mark the entry deleted.
    if (b == 0 || b >= 0x20 || (i == 0 && b == 0x05)) continue;
    Fault f{FaultKind::kNameControlByte};
    f.value = b;
    faults.push_back(f);
    break;
  }
  if (plan.kind == EntryKind::kDirectory && e.size != 0) {
    Fault f{FaultKind::kDirectorySize};
    f.value = e.size;
    faults.push_back(f);
  }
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
  // A directory on a cluster another one passed first is not entered: its
  // "." and ".." there are the other one's.
  bool ownStart = owners_[e.firstCluster] < 0;
  claimClusters(plan.path, passed, w.clusters, faults);
  if (!w.ended) {
    Fault f{FaultKind::kDirectoryChainCut};
    f.clusters = w.clusters;
    f.cluster = w.last;
    f.value = w.next;
    f.ending = w.looped ? ChainEnding::kLoop : endingOf(volume.clusters, w.next);
    faults.push_back(f);
  }
  if (ownStart) dotEntryFaults(volume, plan, faults);
  nextEntry();
  for (int i = 0; i < w.clusters; ++i) {
    areaFaults(volume.clusterOffset(passed[i]), volume.clusterBytes(), SectorArea::kSubdirectory,
               faults);
  }
}

void VolumeCheck::dotEntryFaults(const Volume& volume, const EntryPlan& plan,
                                 std::vector<Fault>& faults) {
  // A cluster holds two entries at least on every layout.
  const unsigned char* raw = volume.data + volume.clusterOffset(plan.entry.firstCluster);
  static const char kDot[] = ".          ";
  static const char kDotDot[] = "..         ";
  const struct {
    const char* name;
    unsigned names;
    FaultKind kind;
  } expected[] = {{kDot, plan.entry.firstCluster, FaultKind::kDotEntryWrong},
                  {kDotDot, plan.directoryCluster, FaultKind::kDotDotEntryWrong}};
  for (const auto& x : expected) {
    int64_t found = -1;
    if (std::memcmp(raw, x.name, 11) == 0 && (raw[kEntryAttributesOffset] & kAttrDirectory)) {
      found = DirectoryEntry::decode(raw).firstCluster;
    }
    if (found != x.names) {
      Fault f{x.kind};
      f.cluster = x.names;
      f.value = found;
      faults.push_back(f);
    }
    raw += kDirectoryEntrySize;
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
