#include "app/EntryWriter.h"

#include <cstddef>
#include <cstring>

#include "app/Messages.h"
#include "host/SystemError.h"
#include "volume/ListingLine.h"
#include "volume/VolumePlanner.h"

namespace dimcut {

namespace {

FileTime timeOf(const DirectoryEntry& e) {
  return FileTime{e.year, e.month, e.day, e.hour, e.minute, e.second};
}

}  // namespace

EntryWriter::EntryWriter(TextOutput& listing, TextOutput& messages, FileClaims& files,
                         WorkingFolder& folders, bool listOnly)
    : listing_(listing),
      messages_(messages),
      files_(files),
      folders_(folders),
      listOnly_(listOnly),
      skippedAny_(false),
      printsLines_(true),
      writtenName_(),
      failed_(nullptr) {
  // A disk's folder and one for every directory a volume can nest: the
  // stack never grows past this, so it is reserved once.
  stack_.reserve(kClusterTableEntries + 2);
}

void EntryWriter::beginDisk(const char* name, bool whole) {
  if (listOnly_) return;
  Folder folder{};
  std::strncpy(folder.name, name, sizeof folder.name - 1);
  folder.hasTime = false;
  folder.state = FolderState::kPending;
  stack_.push_back(folder);
  if (whole && enterFolders() == Readiness::kFailedNow) reportFolderFailure();
}

void EntryWriter::endDisk() {
  if (!listOnly_) leaveFolder();
}

SinkAnswer EntryWriter::enterDirectory(const EntryPlan& directory, bool selected) {
  if (listOnly_) return SinkAnswer::kGoOn;
  Folder folder{};
  std::memcpy(folder.name, directory.entry.name, sizeof directory.entry.name);
  folder.time = timeOf(directory.entry);
  folder.hasTime = true;
  folder.state = FolderState::kPending;
  stack_.push_back(folder);
  if (selected && enterFolders() == Readiness::kFailedNow) reportFolderFailure();
  return SinkAnswer::kGoOn;
}

SinkAnswer EntryWriter::leaveDirectory(const EntryPlan&) {
  if (!listOnly_) leaveFolder();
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
    if (!folders_.enter(folder.name, &failureReason_)) {
      folder.state = FolderState::kFailed;
      failed_ = &folder;
      skippedAny_ = true;
      return Readiness::kFailedNow;
    }
    folder.state = FolderState::kEntered;
  }
  return Readiness::kReady;
}

void EntryWriter::reportFolderFailure() {
  listing_.flush();
  if (failed_ != nullptr && !failed_->hasTime) {
    // A disk's folder is the run's own choice of name, not an entry's.
    messages_.text("dimcut: ");
    messages_.text(failed_->name);
    messages_.text(": ");
    messages_.text(failureReason_.c_str());
    messages_.text("\n");
  } else {
    messages_.message(kWriteFailureMessage);
  }
}

SinkAnswer EntryWriter::entry(const EntryPlan& plan) {
  writtenName_[0] = '\0';
  printLine(plan);
  if (listOnly_ || plan.kind != EntryKind::kFile) {
    endLine();
    return SinkAnswer::kGoOn;
  }
  return writeFile(plan);
}

std::string EntryWriter::writtenPath() const {
  if (writtenName_[0] == '\0') return std::string();
  // The folders the file went into are still the ones on the stack.
  std::string path;
  for (const Folder& folder : stack_) {
    path += folder.hasTime ? hostFileName(folder.name) : std::string(folder.name);
    path += '/';
  }
  return path + hostFileName(writtenName_);
}

void EntryWriter::endLine() {
  if (printsLines_) listing_.text("\n");
}

void EntryWriter::printLine(const EntryPlan& plan) {
  if (!printsLines_) return;
  char fields[kListingFieldsBufferSize];
  formatListingFields(plan.entry, fields);
  listing_.name(plan.path, kListedNameWidth);
  listing_.text(fields);
}

void EntryWriter::reportFailure(const EntryPlan& plan, int systemError) {
  // The listing so far goes out first, so that where both streams reach one
  // terminal or file the message stands after the line it belongs to.
  listing_.flush();
  MessageDetail detail;
  detail.subject = hostFileName(plan.entry.name);
  if (detail.subject.empty()) {
    // Such names (".", "..", a device's) are ASCII; any other byte of the
    // entry's path shows as '?' rather than as code page 932 in UTF-8.
    for (const char* p = plan.path; *p != '\0'; ++p) {
      detail.subject += static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
    }
    detail.reason = "the name gives no file name this host can use";
  } else if (isNameTaken(systemError)) {
    // Refused by the rules of the run, not by the system: a folder, the
    // image, the listing's file or another entry's file holds the name.
    detail.reason = "the name is held by a folder or a file that may not be replaced";
  } else {
    detail.systemError = systemError;
  }
  messages_.message(kWriteFailureMessage, detail);
}

SinkAnswer EntryWriter::writeFile(const EntryPlan& plan) {
  Readiness folders = enterFolders();
  if (folders != Readiness::kReady) {
    endLine();
    if (folders == Readiness::kFailedNow) reportFolderFailure();
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  OutputFile out;
  if (!out.create(files_, plan.entry.name)) {
    int error = lastSystemError();
    endLine();
    reportFailure(plan, error);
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
      reportFailure(plan, error);
      return SinkAnswer::kStop;
    }
  }
  if (!lineEnded) endLine();
  out.setModifiedTime(timeOf(plan.entry));
  CloseResult closed = out.close();
  if (closed == CloseResult::kClosed) {
    std::memcpy(writtenName_, plan.entry.name, sizeof writtenName_);
    return SinkAnswer::kGoOn;
  }
  reportFailure(plan, lastSystemError());
  // A replacement refused its name is written whole and gone again: like a
  // file that cannot be created, it does not stop the others.
  if (closed == CloseResult::kRefused) {
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  return SinkAnswer::kStop;
}

}  // namespace dimcut
