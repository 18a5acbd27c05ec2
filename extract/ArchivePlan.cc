/*
 * Turns the walks of one or more disks into a single ordered list of archive items, plus a list of
 * refusals with their reasons. For each disk, beginDisk sets up a fresh Placement, the walk's
 * callbacks ask it for paths and append to items_, and endDisk drops it; callbacks that come
 * without a Placement add nothing. The folders_ stack runs level with the Placement's own, so one
 * index serves both. finish comes last, since only then can paths be compared across disks.
 */
#include "extract/ArchivePlan.h"

#include <cstdio>
#include <map>
#include <utility>

#include "extract/EntryName.h"
#include "extract/ListingText.h"
#include "extract/NameClaims.h"

namespace dimcut {

namespace {

bool hasRealTime(const DirectoryEntry& e) { return e.hasValidDate() && e.hasValidTime(); }

}  // namespace

ArchivePlan::ArchivePlan() : disk_(0), chosen_(nullptr), nextEntry_(0), diskFolders_(false) {}

ArchivePlan::~ArchivePlan() = default;

void ArchivePlan::beginDisk(int disk, const std::vector<bool>* chosen, int64_t dataBytes) {
  // Each disk is placed on its own; the disks meet in finish().
  placement_.reset(new Placement(FileNameRules::kArchive, /*ignoreCase=*/true));
  placement_->beginDisk(std::string(), dataBytes);
  disk_ = disk;
  // Kept as a pointer, not copied: the caller's vector must outlive the walk of this disk.
  chosen_ = chosen;
  nextEntry_ = 0;
  folders_.clear();
  diskPaths_.clear();
  disks_.push_back(disk);
}

void ArchivePlan::endDisk() {
  folders_.clear();
  placement_.reset();
}

// An index outside the vector counts as not chosen.
bool ArchivePlan::chosen(int index) const {
  if (chosen_ == nullptr) return true;
  return index >= 0 && static_cast<std::size_t>(index) < chosen_->size() &&
         (*chosen_)[static_cast<std::size_t>(index)];
}

// Goes from the outermost folder inwards, so a parent is listed before its child. At the root the
// callers' depth() - 1 is -1 and nothing happens.
void ArchivePlan::recordFolders(int index) {
  for (int i = 0; i <= index; ++i) {
    Folder& folder = folders_[static_cast<std::size_t>(i)];
    const Place& place = placement_->folderAt(i);
    if (folder.recorded || !place.placed()) continue;
    // Set before the duplicate check, so a folder that shares an earlier item is not tried again
    // for each file inside.
    folder.recorded = true;
    // The same directory twice on a disk shares one folder.
    if (!diskPaths_.emplace(foldCase(place.path()), items_.size()).second) continue;
    items_.push_back({ArchiveItem::Kind::kFolder, disk_, folder.entry, place.path(), folder.time,
                      folder.timeValid, folder.shownPath});
  }
}

void ArchivePlan::refuse(int entry, const std::string& shownPath, const Place& place) {
  refusals_.push_back({disk_, entry, shownPath, refusalReason(place)});
}

SinkAnswer ArchivePlan::entry(const EntryPlan& plan) {
  // Counts every entry, directories and unchosen ones too, before any test: the index must match
  // the chosen vector, and enterDirectory reads it back as nextEntry_ - 1.
  int index = nextEntry_++;
  if (plan.kind != EntryKind::kFile || !chosen(index) || !placement_) return SinkAnswer::kGoOn;
  Place place = placement_->placeFile(plan);
  if (!place.placed()) {
    refuse(index, displayPath(plan.path), place);
    return SinkAnswer::kGoOn;
  }
  // Must precede the emplace below, which takes items_.size() as the file's index: recording
  // folders appends items too.
  recordFolders(placement_->depth() - 1);
  // The same name again on the disk replaces the earlier file, as it does
  // on a host.
  auto held = diskPaths_.emplace(foldCase(place.path()), items_.size());
  int replaced = -1;
  if (!held.second) {
    ArchiveItem& earlier = items_[held.first->second];
    // Copied now because the erase below ends the life of what `earlier` refers to.
    replaced = earlier.entry;
    refusals_.push_back({disk_, earlier.entry, earlier.shownPath,
                         "a later entry of the same name replaces its file"});
    // Erasing shifts the later items down, so their indices in diskPaths_ follow. With A at 6, B
    // at 7 and 8 items, a second A moves B to 6 and itself takes 7, the new end.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(held.first->second));
    for (auto& path : diskPaths_) {
      if (path.second > held.first->second) --path.second;
    }
    held.first->second = items_.size();
  }
  items_.push_back({ArchiveItem::Kind::kFile, disk_, index, place.path(), isoTimeText(plan.entry),
                    hasRealTime(plan.entry), displayPath(plan.path), replaced});
  return SinkAnswer::kGoOn;
}

SinkAnswer ArchivePlan::enterDirectory(const EntryPlan& directory, bool) {
  if (!placement_) return SinkAnswer::kGoOn;
  // The directory's own entry came just before.
  int index = nextEntry_ - 1;
  placement_->enterDirectory(directory);
  // Pushed for unchosen directories as well, so that leaveDirectory pops the right one and a
  // chosen file deeper down can still record its parents.
  folders_.push_back({index, isoTimeText(directory.entry), hasRealTime(directory.entry),
                      displayPath(directory.path), false});
  if (chosen(index)) {
    // Taken as a whole: its folder is made even where nothing goes in.
    int depth = placement_->depth() - 1;
    const Place& place = placement_->claimFolder(depth);
    if (place.placed()) {
      recordFolders(depth);
    } else {
      refuse(index, displayPath(directory.path), place);
    }
  }
  return SinkAnswer::kGoOn;
}

SinkAnswer ArchivePlan::leaveDirectory(const EntryPlan&) {
  if (!placement_) return SinkAnswer::kGoOn;
  placement_->leaveDirectory();
  if (!folders_.empty()) folders_.pop_back();
  return SinkAnswer::kGoOn;
}

// Call it once: it rewrites the paths, and a second call would find the prefixed ones free of
// clashes and clear diskFolders_.
void ArchivePlan::finish() {
  // Which disk first gave each path, compared as the unpacking system
  // compares names, and whether a file stands there.
  std::map<std::string, std::pair<int, bool>> seen;
  diskFolders_ = false;
  for (const ArchiveItem& item : items_) {
    bool file = item.kind == ArchiveItem::Kind::kFile;
    auto found = seen.emplace(foldCase(item.path), std::make_pair(item.disk, file));
    // Two folders of one path may merge; a clash needs different disks and a file on at least one
    // side.
    if (!found.second && found.first->second.first != item.disk &&
        (found.first->second.second || file)) {
      diskFolders_ = true;
      break;
    }
  }
  std::vector<ArchiveItem> final;
  final.reserve(items_.size() + disks_.size());
  if (diskFolders_) {
    std::size_t next = 0;
    for (int disk : disks_) {
      char folder[12];
      std::snprintf(folder, sizeof folder, "%02d", disk);
      final.push_back(
          {ArchiveItem::Kind::kFolder, disk, -1, folder, std::string(), false, std::string()});
      // One cursor is enough because items_ is grouped by disk in the order of disks_; a replacing
      // file moves only within its own disk's group.
      for (; next < items_.size() && items_[next].disk == disk; ++next) {
        ArchiveItem item = std::move(items_[next]);
        item.path = std::string(folder) + '/' + item.path;
        final.push_back(std::move(item));
      }
    }
  } else {
    // One folder for a path that several disks hold, dated by the first.
    std::map<std::string, int> folders;
    for (ArchiveItem& item : items_) {
      if (item.kind == ArchiveItem::Kind::kFolder &&
          !folders.emplace(foldCase(item.path), item.disk).second) {
        continue;
      }
      final.push_back(std::move(item));
    }
  }
  items_.swap(final);
}

}  // namespace dimcut
