#include "app/RunTally.h"

#include "extract/EntryName.h"

namespace dimcut {

RunTally::RunTally(EntrySink& inner, const EntryWriter& writer, const StreamWriter* stream,
                   TextOutput& listing, TextOutput& messages, const TallyOptions& options)
    : inner_(inner),
      writer_(writer),
      stream_(stream),
      listing_(listing),
      messages_(messages),
      options_(options),
      volume_(nullptr),
      disk_(0),
      files_(0),
      damagedFiles_(0),
      damagedDisks_(0) {
  if (options_.examine) check_.reset(new VolumeCheck);
}

void RunTally::beginDisk(int number, DiskImage& image, const Volume& volume) {
  disk_ = number;
  volume_ = &volume;
  if (!check_) return;
  check_->examineDisk(image, volume);
  // A disk of no layout dimcut reads has its own message already. Clusters
  // in use that no entry reaches take nothing from the files that come
  // out; -t tells of them.
  if (!volume.layout().readable()) return;
  for (const Fault& f : check_->diskFaults()) {
    if (f.kind == FaultKind::kClustersLost) continue;
    ++damagedDisks_;
    break;
  }
}

void RunTally::endImage(const DiskImage& image) {
  if (!check_) return;
  faults_.clear();
  VolumeCheck::examineImage(image, faults_);
  for (const Fault& f : faults_) {
    // The image ending inside a disk's header is a damaged disk; an image
    // without disks, or with more than are read, is told of apart.
    if (f.kind == FaultKind::kImageEndsInHeader) ++damagedDisks_;
  }
}

bool RunTally::handedOut(const EntryPlan& plan) const {
  if (plan.kind != EntryKind::kFile) return false;
  switch (options_.counted) {
    case TallyOptions::Counted::kEveryFile:
      return true;
    case TallyOptions::Counted::kWrittenFile:
      return !writer_.writtenPath().empty();
    case TallyOptions::Counted::kSentFile:
      return stream_ != nullptr && stream_->sentLast();
  }
  return false;
}

SinkAnswer RunTally::entry(const EntryPlan& plan) {
  SinkAnswer answer = inner_.entry(plan);
  if (handedOut(plan)) {
    ++files_;
    if (check_) {
      faults_.clear();
      check_->examineEntry(*volume_, plan, false, faults_);
      for (const Fault& f : faults_) {
        if (!damagesBytes(f)) continue;
        ++damagedFiles_;
        break;
      }
    }
  }
  if (options_.namesKept && !writer_.keptPath().empty()) keptLine(plan);
  return answer;
}

void RunTally::keptLine(const EntryPlan& plan) {
  // The listing so far goes first, so that where both streams reach one
  // terminal the line stands after the entry's.
  listing_.flush();
  if (!options_.image.empty()) {
    messages_.name(options_.image.c_str(), options_.image, 0);
    messages_.text(": ");
  }
  messages_.format("disk %d ", disk_);
  messages_.name(plan.path, displayPath(plan.path), 0);
  messages_.text(": not replacing the file that is there\n");
}

SinkAnswer RunTally::enterDirectory(const EntryPlan& directory, bool selected) {
  return inner_.enterDirectory(directory, selected);
}

SinkAnswer RunTally::leaveDirectory(const EntryPlan& directory) {
  return inner_.leaveDirectory(directory);
}

}  // namespace dimcut
