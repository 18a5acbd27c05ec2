/*
 * Works out the folder and name of each entry in a walk, or the reason it gets none, using a stack
 * of the directories entered. beginDisk empties the stack and restarts the byte bound but keeps
 * the name claims, so they last across disks. enterDirectory only records a folder; claimFolder,
 * which placeFile calls, claims it once something needs it.
 */
#include "extract/Placement.h"

namespace dimcut {

Placement::Placement(FileNameRules rules, bool ignoreCase) : rules_(rules), claims_(ignoreCase) {}

std::string refusalReason(const Place& place) {
  switch (place.outcome) {
    case Place::Outcome::kNoFileName:
      return "the name gives no file name this host can use";
    case Place::Outcome::kNameTaken:
      return "its name " + place.name + " is taken by the " +
             (place.holderKind == NameClaims::Kind::kFile ? "file" : "folder") + " of " +
             place.holderPath;
    case Place::Outcome::kFolderRefused:
      return "the folder it belongs in could not be made";
    case Place::Outcome::kOverLimit:
      return "the disk's files would pass 16 times its data area, which only entries pointing "
             "at the same clusters again and again can make";
    case Place::Outcome::kPlaced:
      break;
  }
  return std::string();
}

void Placement::beginDisk(const std::string& folder, int64_t dataBytes) {
  diskFolder_ = folder;
  folders_.clear();
  bound_.beginDisk(dataBytes);
}

std::string Placement::innerFolder() const {
  return folders_.empty() ? diskFolder_ : folders_.back().place.path();
}

// The returned reference points into folders_, so the next enterDirectory or leaveDirectory can
// invalidate it.
const Place& Placement::enterDirectory(const EntryPlan& directory) {
  Folder folder;
  folder.place.folder = innerFolder();
  folder.place.name = fileName(directory.entry.name, rules_);
  folder.entryName = directory.entry.name;
  folder.path = directory.path;
  folder.claimed = false;
  // An outer folder not yet claimed still counts as placed here, so claimFolder checks again.
  if (!folders_.empty() && !folders_.back().place.placed()) {
    folder.place.outcome = Place::Outcome::kFolderRefused;
  } else if (folder.place.name.empty()) {
    folder.place.outcome = Place::Outcome::kNoFileName;
  }
  folders_.push_back(std::move(folder));
  return folders_.back().place;
}

void Placement::leaveDirectory() {
  if (!folders_.empty()) folders_.pop_back();
}

void Placement::claimIn(Place& place, const char* entryName, NameClaims::Kind kind,
                        const char* path) {
  // An entry already refused must not claim a name, or it would block a later one.
  if (!place.placed()) return;
  const NameClaims::Holder* holder = claims_.claim(place.folder, place.name, entryName, kind, path);
  if (holder == nullptr) return;
  place.outcome = Place::Outcome::kNameTaken;
  place.holderPath = displayPath(holder->path.c_str());
  place.holderKind = holder->kind;
}

const Place& Placement::claimFolder(int index) {
  // Goes from the outermost folder inwards, so each parent's outcome is final before its child
  // looks at it. The claimed flag is set on refused folders too, so they are not tried again.
  for (int i = 0; i <= index; ++i) {
    Folder& folder = folders_[static_cast<std::size_t>(i)];
    if (folder.claimed) continue;
    folder.claimed = true;
    // A folder inside one that got nothing gets nothing either.
    if (i > 0 && !folders_[static_cast<std::size_t>(i - 1)].place.placed()) {
      folder.place.outcome = Place::Outcome::kFolderRefused;
    }
    claimIn(folder.place, folder.entryName.c_str(), NameClaims::Kind::kFolder, folder.path.c_str());
  }
  return folders_[static_cast<std::size_t>(index)].place;
}

Place Placement::placeFile(const EntryPlan& plan) {
  Place place;
  if (!folders_.empty() && !claimFolder(depth() - 1).placed()) {
    place.outcome = Place::Outcome::kFolderRefused;
  }
  place.folder = innerFolder();
  place.name = fileName(plan.entry.name, rules_);
  if (place.placed() && place.name.empty()) place.outcome = Place::Outcome::kNoFileName;
  // The bound is asked before the name is claimed, so that a file left out
  // holds no name; what it lets through counts once the name is had.
  int64_t bytes = plan.fileSize();
  // Only a file still placed reaches admits, since asking can latch the bound. With 1,000 data
  // bytes the limit is 16,000: after 15,500 given, a 600-byte file is refused, and so is a
  // 100-byte one after it.
  if (place.placed() && !bound_.admits(bytes)) place.outcome = Place::Outcome::kOverLimit;
  claimIn(place, plan.entry.name, NameClaims::Kind::kFile, plan.path);
  if (place.placed()) bound_.count(bytes);
  return place;
}

}  // namespace dimcut
