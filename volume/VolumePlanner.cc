#include "volume/VolumePlanner.h"

#include <cstring>

#include "volume/Geometry.h"

namespace dimcut {

namespace {

bool isDotEntry(const DirectoryEntry& e) {
  return std::strcmp(e.name, ".") == 0 || std::strcmp(e.name, "..") == 0;
}

EntryKind kindOf(const DirectoryEntry& e) {
  if (e.attributes & kAttrVolumeLabel) return EntryKind::kOther;
  if (e.attributes & kAttrDirectory) return EntryKind::kDirectory;
  return EntryKind::kFile;
}

// Starts a new round of the `count` marks; where the serial wraps, the old
// marks are cleared so none of them can pass for the new round.
void nextSerial(uint32_t& serial, uint32_t* marks, int count) {
  if (++serial == 0) {
    std::memset(marks, 0, static_cast<std::size_t>(count) * sizeof *marks);
    serial = 1;
  }
}

}  // namespace

VolumePlanner::VolumePlanner() : room_(0), fileSerial_(0), walkSerial_(0) {
  fit(kClusterTableEntries);
}

// Only the marks need clearing: runs, frames and path are written before
// they are read, and left untouched they take no memory where the walk
// stays in the root directory. A mark of 0 never passes for a serial.
void VolumePlanner::fit(int entries) {
  if (entries <= room_) return;
  room_ = entries;
  fileMarks_.reset(new uint32_t[static_cast<std::size_t>(entries)]());
  directoryMarks_.reset(new uint32_t[static_cast<std::size_t>(entries)]());
  runs_.reset(new DataRun[static_cast<std::size_t>(entries) + 1]);
  frames_.reset(new Frame[static_cast<std::size_t>(entries) + 1]);
  path_.reset(new char[(static_cast<std::size_t>(entries) + 1) * kEntryNameBufferSize + 1]);
}

bool VolumePlanner::walk(const Volume& volume, EntrySink& sink, const WalkOptions& options) {
  fit(volume.clusters.entryCount());
  nextSerial(walkSerial_, directoryMarks_.get(), room_);
  EntryFilter* selection = options.selection;
  bool filtering = selection != nullptr && !selection->takesEverything();
  int depth = 0;
  Frame& root = frames_[0];
  root = Frame{};
  root.selected = !filtering;
  for (;;) {
    Frame& frame = frames_[depth];
    const unsigned char* raw = nextEntry(volume, frame);
    if (raw == nullptr) {
      if (depth == 0) return true;
      // The directory's path is what stands before its entries' names,
      // without the '/'.
      path_[frame.pathLength - 1] = '\0';
      EntryPlan plan = planOf(volume, frame.entry, depth - 1);
      if (frame.cut) sink.directoryCut(plan);
      if (sink.leaveDirectory(plan) == SinkAnswer::kStop) return false;
      --depth;
      continue;
    }
    DirectoryEntry entry = DirectoryEntry::decode(raw);
    // The root's listing shows every live entry, as it always has; "." and
    // ".." are only ever skipped inside a subdirectory.
    if (depth > 0 && isDotEntry(entry)) continue;
    std::size_t nameLength = std::strlen(entry.name);
    std::memcpy(path_.get() + frame.pathLength, entry.name, nameLength + 1);
    // The filter sees every entry, even inside a directory already taken
    // as a whole: what it looks for counts as found there too.
    bool selected = filtering ? selection->takes(path_.get(), frame.selected) : true;

    EntryPlan plan = planOf(volume, entry, depth);
    if (selected) {
      if (plan.kind == EntryKind::kFile) planFile(volume, entry, plan);
      if (sink.entry(plan) == SinkAnswer::kStop) return false;
    }
    if (plan.kind != EntryKind::kDirectory || !options.recursive || isDotEntry(entry)) continue;
    if (!canEnter(volume, entry)) {
      sink.directoryNotEntered(plan);
      continue;
    }
    directoryMarks_[entry.firstCluster] = walkSerial_;
    if (sink.enterDirectory(plan, selected) == SinkAnswer::kStop) return false;
    int childPath = frame.pathLength + static_cast<int>(nameLength) + 1;
    path_[childPath - 1] = '/';
    Frame& child = frames_[++depth];
    child = Frame{};
    child.entry = entry;
    child.cluster = entry.firstCluster;
    child.selected = selected;
    child.pathLength = childPath;
  }
}

const unsigned char* VolumePlanner::nextEntry(const Volume& volume, Frame& frame) {
  while (!frame.ended) {
    const unsigned char* raw;
    if (frame.cluster == 0) {
      if (frame.index == volume.rootEntries()) break;
      raw = volume.directory + frame.index * kDirectoryEntrySize;
    } else {
      if (frame.index == volume.clusterBytes() / kDirectoryEntrySize) {
        unsigned next = volume.clusters.entry(static_cast<int>(frame.cluster));
        if (!volume.clusters.isDataCluster(next) || directoryMarks_[next] == walkSerial_) {
          frame.cut = !volume.clusters.endsChain(next);
          break;
        }
        directoryMarks_[next] = walkSerial_;
        frame.cluster = next;
        frame.index = 0;
      }
      raw = volume.data + volume.clusterOffset(frame.cluster) + frame.index * kDirectoryEntrySize;
    }
    ++frame.index;
    if (raw[kEntryNameOffset] == kEntryEndOfDirectory) break;
    if (raw[kEntryNameOffset] == kEntryDeleted) continue;
    return raw;
  }
  frame.ended = true;
  return nullptr;
}

bool VolumePlanner::canEnter(const Volume& volume, const DirectoryEntry& entry) const {
  return volume.clusters.isDataCluster(entry.firstCluster) &&
         directoryMarks_[entry.firstCluster] != walkSerial_;
}

EntryPlan VolumePlanner::planOf(const Volume& volume, const DirectoryEntry& entry,
                                int depth) const {
  EntryPlan plan{};
  plan.entry = entry;
  plan.kind = kindOf(entry);
  plan.path = path_.get();
  plan.depth = depth;
  plan.directoryCluster = depth > 0 ? frames_[depth].entry.firstCluster : 0;
  plan.data = volume.data;
  plan.runs = runs_.get();
  return plan;
}

void VolumePlanner::planFile(const Volume& volume, const DirectoryEntry& entry, EntryPlan& plan) {
  int count = 0;
  // Adds a stretch of the data area, joined to the last one where it
  // follows it on the disk.
  auto add = [&](int offset, int length) {
    if (count > 0 && runs_[count - 1].offset + runs_[count - 1].length == offset) {
      runs_[count - 1].length += length;
    } else {
      runs_[count++] = DataRun{offset, length};
    }
  };

  // A file never gets more than its directory size; a negative size, found
  // only on damaged disks, gives nothing. Nor does it get more than the data
  // area holds: a damaged chain that passes many clusters and then ends near
  // the start of the area, whose run-on reaches to the area's end, would
  // otherwise give some clusters twice. No intact file comes near the cap.
  const int areaBytes = volume.dataBytes();
  const int clusterBytes = volume.clusterBytes();
  const ClusterTable& table = volume.clusters;
  int wanted = entry.size > 0 ? static_cast<int>(entry.size) : 0;
  if (wanted > areaBytes) wanted = areaBytes;
  int remaining = wanted;
  unsigned cluster = entry.firstCluster;
  bool reachedEnd = false;

  // Only the data clusters (2 to 388 on the fixed layout) hold data, and a
  // cluster seen before would repeat forever; either ends the chain. The
  // first cluster is looked up like every other, so an empty file whose
  // first cluster is 0 reads nothing. Each cluster is marked once, so at
  // most a run for each entry of the table comes from the chain, and one
  // more from the last cluster.
  if (table.isDataCluster(cluster)) {
    nextSerial(fileSerial_, fileMarks_.get(), room_);
    while (remaining > 0) {
      unsigned next = table.entry(static_cast<int>(cluster));
      if (table.endsChain(next)) {
        reachedEnd = true;
        break;
      }
      fileMarks_[cluster] = fileSerial_;
      int length = remaining < clusterBytes ? remaining : clusterBytes;
      add(volume.clusterOffset(cluster), length);
      remaining -= length;
      if (!table.isDataCluster(next) || fileMarks_[next] == fileSerial_) break;
      cluster = next;
    }
  }
  // The listing line ends after the clusters the chain gave, before the
  // last cluster's share.
  int lineEndAt = wanted - remaining;

  // The last cluster gives the rest of the size. Where the size asks for
  // more than one cluster, the bytes run on into the sectors that follow,
  // up to the end of the data area.
  if (reachedEnd && remaining > 0) {
    int offset = volume.clusterOffset(cluster);
    int available = areaBytes - offset;
    add(offset, remaining < available ? remaining : available);
  }
  plan.runCount = count;
  plan.lineEndAt = lineEndAt;
}

}  // namespace dimcut
