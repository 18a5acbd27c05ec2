#include "app/EntryReport.h"

#include <string>

#include "extract/EntryName.h"
#include "extract/FaultWording.h"
#include "extract/JsonListing.h"

namespace dimcut {

namespace {

// One line of the JSON listing.
void writeLine(TextOutput& out, const Json& object) { out.text(jsonLine(object).c_str()); }

}  // namespace

EntryReport::EntryReport(EntryWriter& writer, TextOutput& listing, TextOutput& messages,
                         const ReportOptions& options)
    : writer_(writer),
      listing_(listing),
      messages_(messages),
      options_(options),
      volume_(nullptr),
      disk_(0),
      foundDamage_(false) {
  if (wantsFaults()) check_.reset(new VolumeCheck);
}

void EntryReport::beginDisk(int number, DiskImage& image, const Volume& volume) {
  disk_ = number;
  volume_ = &volume;
  faults_.clear();
  if (check_) {
    check_->examineDisk(image, volume);
    faults_ = check_->diskFaults();
  }
  if (options_.json) {
    Json disk = diskObject(number, image, volume.layout());
    if (options_.test) disk["faults"] = faultList(faults_, nullptr);
    writeLine(listing_, disk);
  }
  reportFaults(nullptr, faults_, nullptr);
}

void EntryReport::endImage(const DiskImage& image) {
  if (!check_) return;
  faults_.clear();
  VolumeCheck::examineImage(image, faults_);
  if (faults_.empty()) return;
  disk_ = image.diskCount() + 1;
  if (options_.json && options_.test) {
    Json object = imageObject(image);
    object["faults"] = faultList(faults_, nullptr);
    writeLine(listing_, object);
  }
  reportFaults(nullptr, faults_, nullptr);
}

SinkAnswer EntryReport::entry(const EntryPlan& plan) {
  SinkAnswer answer = writer_.entry(plan);
  if (answer == SinkAnswer::kStop) return answer;
  faults_.clear();
  if (check_) check_->examineEntry(*volume_, plan, options_.recursive, faults_);
  if (options_.json) {
    Json object = entryObject(disk_, plan, volume_->clusters);
    if (options_.extracting) {
      const std::string& written = writer_.writtenPath();
      object["written"] = written.empty() ? Json(nullptr) : Json(written);
    }
    if (options_.test) object["faults"] = faultList(faults_, &plan.entry);
    writeLine(listing_, object);
  }
  reportFaults(plan.path, faults_, &plan.entry);
  return answer;
}

SinkAnswer EntryReport::enterDirectory(const EntryPlan& directory, bool selected) {
  return writer_.enterDirectory(directory, selected);
}

SinkAnswer EntryReport::leaveDirectory(const EntryPlan& directory) {
  return writer_.leaveDirectory(directory);
}

void EntryReport::reportFaults(const char* path, const std::vector<Fault>& faults,
                               const DirectoryEntry* entry) {
  if (faults.empty()) return;
  foundDamage_ = true;
  if (options_.test && !options_.json) faultLines(listing_, path, faults, entry);
  if (options_.verbose) {
    // The listing so far goes first, so that where both streams reach one
    // terminal the lines stand after the entry they concern.
    listing_.flush();
    faultLines(messages_, path, faults, entry);
  }
}

void EntryReport::faultLines(TextOutput& out, const char* path, const std::vector<Fault>& faults,
                             const DirectoryEntry* entry) {
  for (const Fault& f : faults) {
    out.format("disk %d", disk_);
    if (path != nullptr) {
      out.text(" ");
      out.name(path, displayPath(path), 0);
    }
    out.text(": ");
    std::string words = faultWords(f, entry);
    out.name(words.c_str(), faultText(f, entry), 0);
    out.text("\n");
  }
}

}  // namespace dimcut
