#include "app/EntryReport.h"

#include <string>

#include "extract/EntryName.h"
#include "extract/FaultWording.h"
#include "extract/JsonListing.h"

namespace dimcut {

namespace {

// One line of the JSON listing; where the run reads many images, the
// image's name follows the object's type, and the bytes of that name as hex
// after it: a name that is not UTF-8 shows U+FFFD where it cannot be
// decoded, and the hex still tells which file it was.
void writeLine(TextOutput& out, const Json& object, const std::string& image) {
  if (image.empty()) {
    out.text(jsonLine(object).c_str());
    return;
  }
  Json named;
  for (auto field = object.begin(); field != object.end(); ++field) {
    named[field.key()] = field.value();
    if (field.key() == "type") {
      named["image"] = image;
      named["imageHex"] = hexOf(image.c_str());
    }
  }
  out.text(jsonLine(named).c_str());
}

}  // namespace

void writeSkippedImage(TextOutput& listing, const std::string& image, const std::string& reason) {
  Json object;
  object["type"] = "image";
  object["skipped"] = reason;
  writeLine(listing, object, image);
}

EntryReport::EntryReport(EntryWriter& writer, TextOutput& listing, TextOutput& messages,
                         const ReportOptions& options)
    : writer_(writer),
      listing_(listing),
      messages_(messages),
      options_(options),
      volume_(nullptr),
      disk_(0),
      foundDamage_(false),
      faultCount_(0) {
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
    writeLine(listing_, disk, options_.image);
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
    writeLine(listing_, object, options_.image);
  }
  reportFaults(nullptr, faults_, nullptr);
}

SinkAnswer EntryReport::entry(const EntryPlan& plan) {
  // A test lists entries; a slot of a long name is part of the entry after
  // it, so a test leaves it out. The other listings show it as they always
  // have.
  if (options_.test && plan.entry.isLongNameSlot()) return SinkAnswer::kGoOn;
  // An entry whose file failed is reported like any other before the run
  // stops.
  SinkAnswer answer = writer_.entry(plan);
  faults_.clear();
  if (check_) check_->examineEntry(*volume_, plan, options_.recursive, faults_);
  if (options_.json) {
    Json object = entryObject(disk_, plan, volume_->clusters);
    if (options_.extracting) {
      const std::string& written = writer_.writtenPath();
      object["written"] = written.empty() ? Json(nullptr) : Json(options_.writtenFolder + written);
      if (!writer_.failure().empty()) object["failure"] = writer_.failure();
      // The file took the place of an earlier entry's, whose line came
      // before: a later entry of the same name replaces the earlier file.
      if (const EntryWriter::Replaced* replaced = writer_.replaced()) {
        Json earlier;
        if (!replaced->image.empty()) earlier["image"] = replaced->image;
        earlier["disk"] = replaced->disk;
        earlier["path"] = displayPath(replaced->path.c_str());
        earlier["pathHex"] = hexOf(replaced->path.c_str());
        object["replaces"] = std::move(earlier);
      }
    }
    if (options_.test) object["faults"] = faultList(faults_, &plan.entry);
    writeLine(listing_, object, options_.image);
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
  faultCount_ += static_cast<int>(faults.size());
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
    if (!options_.image.empty()) {
      out.name(options_.image.c_str(), options_.image, 0);
      out.text(": ");
    }
    out.format("disk %d", disk_);
    if (path != nullptr) {
      out.text(" ");
      out.name(path, out.showsText() ? displayPath(path) : std::string(), 0);
    }
    out.text(": ");
    std::string words = faultWords(f, entry);
    out.name(words.c_str(), out.showsText() ? faultText(f, entry) : std::string(), 0);
    out.text("\n");
  }
}

}  // namespace dimcut
