#include "app/EntryWriter.h"

#include <cstddef>
#include <cstring>

#include "app/Messages.h"
#include "extract/EntryName.h"
#include "extract/ListingText.h"
#include "host/SystemError.h"
#include "volume/Geometry.h"

namespace dimcut {

namespace {

// The entry's date and time for the host, where they name a real moment.
bool timeOf(const DirectoryEntry& e, FileTime* time) {
  if (!e.hasValidDate() || !e.hasValidTime()) return false;
  *time = FileTime{e.year, e.month, e.day, e.hour, e.minute, e.second};
  return true;
}

// Why a file past the disk's output bound is not written.
std::string overBoundReason() {
  Place over;
  over.outcome = Place::Outcome::kOverLimit;
  return refusalReason(over);
}

}  // namespace

EntryWriter::EntryWriter(TextOutput& listing, TextOutput& messages, FileClaims& files,
                         WorkingFolder& folders, bool listOnly)
    : listing_(listing),
      messages_(messages),
      files_(files),
      folders_(folders),
      // Windows' file systems ignore case; elsewhere the host tells, by the
      // identity of what a name leads to (host/FileClaims.h).
      placement_(kHostFileNameRules, /*ignoreCase=*/kHostFileNameRules == FileNameRules::kWindows),
      listOnly_(listOnly),
      skippedAny_(false),
      printsLines_(true),
      keepsExisting_(false),
      disk_(0),
      boundReported_(false) {
  // A disk's folder and one for every directory a volume of the fixed
  // layout can nest, reserved once; a deeper tree, of a larger layout, grows
  // it between two files.
  stack_.reserve(kClusterTableEntries + 2);
}

void EntryWriter::beginDisk(const char* name, bool whole, int number, int64_t dataBytes) {
  disk_ = number;
  boundReported_ = false;
  if (listOnly_) return;
  placement_.beginDisk(name != nullptr ? name : "", dataBytes);
  if (name == nullptr) return;
  Folder folder{};
  folder.name = name;
  folder.entryName = name;
  folder.isDisk = true;
  folder.state = FolderState::kPending;
  stack_.push_back(folder);
  if (whole && enterFolders() == Readiness::kFailedNow) reportFolderFailure();
}

void EntryWriter::endDisk() {
  if (listOnly_ || stack_.empty() || stack_.back().isImage) return;
  leaveFolder();
}

void EntryWriter::beginImage(const std::vector<std::string>& path) {
  if (listOnly_) return;
  std::string shown;
  for (const std::string& name : path) {
    shown += (shown.empty() ? "" : "/") + name;
    Folder folder{};
    folder.name = name;
    // The whole path claims the folder: one level of two images' paths is
    // one folder, and a folder this run made for anything else is refused.
    folder.entryName = shown;
    folder.isDisk = true;
    folder.isImage = true;
    folder.state = FolderState::kPending;
    stack_.push_back(folder);
  }
}

void EntryWriter::endImage() {
  while (!stack_.empty() && stack_.back().isImage) leaveFolder();
}

SinkAnswer EntryWriter::enterDirectory(const EntryPlan& directory, bool selected) {
  if (listOnly_) return SinkAnswer::kGoOn;
  Folder folder{};
  folder.depth = placement_.depth();
  folder.name = placement_.enterDirectory(directory).name;
  folder.entryName = directory.entry.name;
  folder.shownPath = displayPath(directory.path);
  folder.hasTime = timeOf(directory.entry, &folder.time);
  folder.state = FolderState::kPending;
  stack_.push_back(folder);
  if (selected && enterFolders() == Readiness::kFailedNow) reportFolderFailure();
  return SinkAnswer::kGoOn;
}

SinkAnswer EntryWriter::leaveDirectory(const EntryPlan&) {
  if (listOnly_) return SinkAnswer::kGoOn;
  leaveFolder();
  placement_.leaveDirectory();
  return SinkAnswer::kGoOn;
}

void EntryWriter::leaveFolder() {
  if (stack_.empty()) return;
  const Folder& folder = stack_.back();
  if (folder.state == FolderState::kEntered)
    folders_.leave(folder.hasTime ? &folder.time : nullptr);
  stack_.pop_back();
}

EntryWriter::Readiness EntryWriter::enterFolders() {
  for (Folder& folder : stack_) {
    if (folder.state == FolderState::kEntered) continue;
    if (folder.state == FolderState::kFailed) return Readiness::kFailedBefore;
    folderFailure_ = FolderFailure{};
    folderFailure_.isDisk = folder.isDisk;
    folderFailure_.subject = folder.isImage  ? folder.entryName
                             : folder.isDisk ? folder.name
                                             : folder.shownPath;
    if (!folder.isDisk) {
      const Place& place = placement_.claimFolder(folder.depth);
      if (!place.placed()) folderFailure_.reason = refusalReason(place);
    }
    if (folderFailure_.reason.empty() &&
        folders_.enter(folder.name, folder.entryName.c_str(), files_, &folderFailure_.reason)) {
      folder.state = FolderState::kEntered;
      continue;
    }
    folder.state = FolderState::kFailed;
    skippedAny_ = true;
    return Readiness::kFailedNow;
  }
  return Readiness::kReady;
}

void EntryWriter::reportFolderFailure() {
  listing_.flush();
  const FolderFailure& f = folderFailure_;
  if (f.isDisk) {
    // A disk's folder is the run's own choice of name, not an entry's.
    messages_.text("dimcut: ");
    messages_.text(f.subject.c_str());
    messages_.text(": ");
    messages_.text(f.reason.c_str());
    messages_.text("\n");
    return;
  }
  MessageDetail detail;
  detail.subject = f.subject;
  detail.reason = f.reason.c_str();
  failureMessage(messages_, kWriteFailureMessage, detail, namesFailures_);
}

SinkAnswer EntryWriter::entry(const EntryPlan& plan) {
  writtenPath_.clear();
  failure_.clear();
  keptPath_.clear();
  replacedLast_ = false;
  printLine(plan);
  if (listOnly_ || plan.kind != EntryKind::kFile) {
    endLine();
    return SinkAnswer::kGoOn;
  }
  return writeFile(plan);
}

void EntryWriter::endLine() {
  if (printsLines_) listing_.text("\n");
}

void EntryWriter::printLine(const EntryPlan& plan) {
  if (!printsLines_) return;
  char fields[kListingFieldsBufferSize];
  formatListingFields(plan.entry, fields);
  if (!lineImage_.empty()) {
    // The image's name as the headings of --images show it; the disk's
    // number with two digits, as its folder has them, so that the columns
    // of one image's lines stay aligned.
    listing_.name(lineImage_.c_str(), lineImage_, 0);
    listing_.format(":%02d:", disk_);
  }
  listing_.name(plan.path, listing_.showsText() ? displayPath(plan.path) : std::string(),
                kListedNameWidth);
  listing_.text(fields);
}

void EntryWriter::reportRefusal(const std::string& shownPath, const Place& place) {
  // The listing so far goes out first, so that where both streams reach one
  // terminal or file the message stands after the line it belongs to.
  listing_.flush();
  MessageDetail detail;
  detail.subject = shownPath;
  failure_ = refusalReason(place);
  detail.reason = failure_.c_str();
  failureMessage(messages_, kWriteFailureMessage, detail, namesFailures_);
}

void EntryWriter::reportBoundReached(const EntryPlan& plan) {
  skippedAny_ = true;
  if (boundReported_) return;
  boundReported_ = true;
  // One message for the disk, in the form of the disk's other messages:
  // the listing of its remaining entries goes on.
  listing_.flush();
  messages_.text("dimcut: ");
  if (!image_.empty()) {
    messages_.name(image_.c_str(), image_, 0);
    messages_.text(": ");
  }
  messages_.format("disk %d: ", disk_);
  messages_.name(plan.path, displayPath(plan.path), 0);
  messages_.text(" and the files after it are not written: ");
  messages_.text(overBoundReason().c_str());
  messages_.text("\n");
}

void EntryWriter::reportFailure(const Place& place, int systemError) {
  listing_.flush();
  MessageDetail detail;
  detail.subject = place.path();
  if (systemError == 0 || isNameTaken(systemError)) {
    // Refused by the rules of the run, not by the system: a folder, the
    // image, the listing's file or another entry's file holds the name
    // (the host may have no error of its own to give then).
    failure_ = "the name is held by a folder or a file that may not be replaced";
    detail.reason = failure_.c_str();
  } else {
    failure_ = systemReason(systemError);
    detail.systemError = systemError;
  }
  failureMessage(messages_, kWriteFailureMessage, detail, namesFailures_);
}

SinkAnswer EntryWriter::writeFile(const EntryPlan& plan) {
  // Past the bound, the disk's files are not written, nor their folders
  // made.
  if (placement_.boundReached()) {
    endLine();
    failure_ = overBoundReason();
    return SinkAnswer::kGoOn;
  }
  Readiness folders = enterFolders();
  if (folders != Readiness::kReady) {
    endLine();
    if (folders == Readiness::kFailedNow) reportFolderFailure();
    failure_ = "the folder it belongs in could not be made";
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  Place place = placement_.placeFile(plan);
  if (place.outcome == Place::Outcome::kOverLimit) {
    endLine();
    failure_ = refusalReason(place);
    reportBoundReached(plan);
    return SinkAnswer::kGoOn;
  }
  if (!place.placed()) {
    endLine();
    reportRefusal(displayPath(plan.path), place);
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  OutputFile out;
  if (!out.create(files_, place.name, plan.entry.name, keepsExisting_)) {
    int error = lastSystemError();
    endLine();
    if (out.keptExisting()) {
      keptPath_ = place.path();
      return SinkAnswer::kGoOn;
    }
    reportFailure(place, error);
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  // Where a run spans the line end, the bytes the host took tell on which
  // side of it a failure falls.
  bool lineEnded = false;
  std::size_t done = 0;
  const std::size_t lineEndAt = static_cast<std::size_t>(plan.lineEndAt);
  for (int i = 0; i < plan.runCount; ++i) {
    if (!lineEnded && done >= lineEndAt) {
      endLine();
      lineEnded = true;
    }
    const DataRun& run = plan.runs[i];
    std::size_t written = 0;
    bool ok = out.write(plan.data + run.offset, static_cast<std::size_t>(run.length), &written);
    done += written;
    if (!ok) {
      int error = lastSystemError();
      if (!lineEnded && done >= lineEndAt) endLine();
      reportFailure(place, error);
      return SinkAnswer::kStop;
    }
  }
  if (!lineEnded) endLine();
  FileTime time;
  if (timeOf(plan.entry, &time)) out.setModifiedTime(time);
  CloseResult closed = out.close();
  if (closed == CloseResult::kClosed) {
    writtenPath_ = place.path();
    Replaced self{image_, disk_, plan.path};
    auto held = written_->emplace(writtenFolder_ + writtenPath_, self);
    if (!held.second) {
      replaced_ = std::move(held.first->second);
      held.first->second = std::move(self);
      replacedLast_ = true;
      ++replacedFiles_;
    }
    return SinkAnswer::kGoOn;
  }
  reportFailure(place, lastSystemError());
  // A replacement refused its name is written whole and gone again: like a
  // file that cannot be created, it does not stop the others.
  if (closed == CloseResult::kRefused) {
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  return SinkAnswer::kStop;
}

}  // namespace dimcut
