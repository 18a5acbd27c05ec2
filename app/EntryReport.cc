#include "app/EntryReport.h"

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/FaultWording.h"
#include "host/Cp932.h"
#ifdef _WIN32
#include "host/WindowsSupport.h"
#endif

namespace dimcut {

namespace {

using Json = nlohmann::ordered_json;

// The text a name's code page 932 bytes stand for, in UTF-8; a byte that is
// no character becomes U+FFFD, so every name gives a string.
std::string unicodeText(const char* bytes, std::size_t length) {
#ifdef _WIN32
  return toUtf8(decodeCp932(bytes, length, L'\xFFFD'));
#else
  std::string out;
  if (cp932ToUtf8(bytes, length, out)) return out;
  for (std::size_t i = 0; i < length;) {
    std::size_t width =
        isCp932LeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < length ? 2 : 1;
    std::string one;
    if (cp932ToUtf8(bytes + i, width, one)) {
      out += one;
      i += width;
    } else {
      out += "\xEF\xBF\xBD";
      i += 1;
    }
  }
  return out;
#endif
}

// A directory entry's name as text: a first byte 0x05 stands for 0xE5,
// which the directory cannot hold there.
std::string entryNameText(const char* name) {
  std::string bytes(name);
  if (!bytes.empty() && bytes[0] == '\x05') bytes[0] = '\xE5';
  return unicodeText(bytes.data(), bytes.size());
}

// A path's names as text, each as entryNameText gives it.
std::string pathText(const char* path) {
  std::string out;
  for (const char* name = path;; ++name) {
    const char* end = std::strchr(name, '/');
    std::string one = end != nullptr ? std::string(name, end) : std::string(name);
    out += entryNameText(one.c_str());
    if (end == nullptr) return out;
    out += '/';
    name = end;
  }
}

std::string hex(const char* bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char* p = bytes; *p != '\0'; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string attributeLetters(unsigned attributes) {
  static const struct {
    unsigned bit;
    char letter;
  } kLetters[] = {{kAttrArchive, 'A'}, {kAttrDirectory, 'D'}, {kAttrVolumeLabel, 'V'},
                  {kAttrSystem, 'S'},  {kAttrHidden, 'H'},    {kAttrReadOnly, 'R'}};
  std::string out;
  for (const auto& l : kLetters) {
    if (attributes & l.bit) out += l.letter;
  }
  return out;
}

const char* kindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::kFile:
      return "file";
    case EntryKind::kDirectory:
      return "directory";
    case EntryKind::kOther:
      return "label";
  }
  return "other";
}

Json faultList(const std::vector<Fault>& faults, const DirectoryEntry* entry) {
  Json list = Json::array();
  for (const Fault& f : faults) {
    Json item;
    item["kind"] = faultKindName(f.kind);
    std::string words = faultWords(f, entry);
    item["text"] = unicodeText(words.data(), words.size());
    switch (f.kind) {
      case FaultKind::kSectorMissing:
      case FaultKind::kSectorShort:
      case FaultKind::kSectorDuplicated:
      case FaultKind::kSectorStatus:
      case FaultKind::kSectorDeleted:
        item["track"] = f.track;
        item["sector"] = f.sector;
        break;
      case FaultKind::kTrackOutsideDisk:
      case FaultKind::kTrackPastImageEnd:
        item["track"] = f.track;
        break;
      default:
        break;
    }
    list.push_back(std::move(item));
  }
  return list;
}

// One line of the JSON listing. Every string was made valid UTF-8 above;
// the dump replaces anything else rather than fail.
void writeLine(TextOutput& out, const Json& object) {
  std::string line = object.dump(-1, ' ', true, Json::error_handler_t::replace);
  line += '\n';
  out.text(line.c_str());
}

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
    check_->examineDisk(image);
    faults_ = check_->diskFaults();
  }
  if (options_.json) {
    Json disk;
    disk["type"] = "disk";
    disk["disk"] = number;
    disk["name"] = unicodeText(image.diskName(), std::strlen(image.diskName()));
    disk["nameHex"] = hex(image.diskName());
    disk["writeProtected"] = image.writeProtected();
    disk["mediaType"] = image.mediaType();
    disk["size"] = image.diskSize();
    disk["tracks"] = image.trackCount();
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
    Json object;
    object["type"] = "image";
    object["disks"] = image.diskCount();
    object["size"] = image.imageSize();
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
    const DirectoryEntry& e = plan.entry;
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", e.year, e.month, e.day,
                  e.hour, e.minute, e.second);
    Json object;
    object["type"] = "entry";
    object["disk"] = disk_;
    object["path"] = pathText(plan.path);
    object["name"] = entryNameText(e.name);
    object["nameHex"] = hex(e.name);
    object["kind"] = kindName(plan.kind);
    object["size"] = e.size;
    object["time"] = time;
    object["timeValid"] = e.hasValidDate() && e.hasValidTime();
    object["attributes"] = attributeLetters(e.attributes);
    object["firstCluster"] = e.firstCluster;
    object["clusters"] = walkChain(volume_->clusters, e.firstCluster).clusters;
    if (options_.extracting) {
      std::string written = writer_.writtenPath();
      object["written"] = written.empty() ? Json(nullptr) : Json(written);
    }
    if (options_.test) object["faults"] = faultList(faults_, &e);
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
      out.name(path, 0);
    }
    out.text(": ");
    out.name(faultWords(f, entry).c_str(), 0);
    out.text("\n");
  }
}

}  // namespace dimcut
