/*
 * Builds the JSON values for disks, entries, the image and fault lists, and turns a finished
 * object into one text line. Keys come out in the order they are assigned here, because Json is
 * nlohmann's ordered_json. The builders return plain values, so a caller can append further keys
 * before jsonLine serialises them. Names are written twice, as display text and through hexOf,
 * which keeps the stored bytes exact.
 */
#include "extract/JsonListing.h"

#include <cstring>

#include "extract/EntryName.h"
#include "extract/FaultWording.h"
#include "extract/ListingText.h"
#include "volume/VolumeCheck.h"

namespace dimcut {

namespace {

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

}  // namespace

std::string hexOf(const char* bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char* p = bytes; *p != '\0'; ++p) {
    // Going through unsigned char keeps the shift from giving a negative index where char is
    // signed: 0x83 splits into 8 and 3 and gives "83".
    unsigned char b = static_cast<unsigned char>(*p);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

Json layoutObject(const VolumeLayout& layout) {
  Json object;
  switch (layout.source) {
    case LayoutSource::kFixed:
      object["source"] = "fixed";
      break;
    case LayoutSource::kParameterBlock:
      object["source"] = "parameter-block";
      break;
    case LayoutSource::kMediaByte:
      object["source"] = "media-byte";
      break;
    case LayoutSource::kNone:
      object["source"] = "none";
      object["reason"] = evidenceWords(layout.evidence);
      // Returns before the geometry keys, so a reader has to check "source" before using them.
      return object;
  }
  object["sectorSize"] = layout.sectorSize;
  object["sectorsPerTrack"] = layout.sectorsPerTrack;
  object["cylinders"] = layout.cylinders;
  object["heads"] = layout.heads;
  return object;
}

// The number is only written out, not used to select a disk: the other values come from whichever
// disk the image stands on.
Json diskObject(int number, const DiskImage& image, const VolumeLayout& layout) {
  Json disk;
  disk["type"] = "disk";
  disk["disk"] = number;
  disk["name"] = displayText(image.diskName(), std::strlen(image.diskName()));
  disk["nameHex"] = hexOf(image.diskName());
  disk["writeProtected"] = image.writeProtected();
  disk["mediaType"] = image.mediaType();
  disk["size"] = image.diskSize();
  disk["tracks"] = image.trackCount();
  disk["layout"] = layoutObject(layout);
  return disk;
}

Json entryObject(int disk, const EntryPlan& plan, const ClusterTable& clusters) {
  const DirectoryEntry& e = plan.entry;
  Json object;
  object["type"] = "entry";
  object["disk"] = disk;
  object["path"] = displayPath(plan.path);
  object["pathHex"] = hexOf(plan.path);
  object["name"] = displayName(e.name);
  object["nameHex"] = hexOf(e.name);
  object["kind"] = kindName(plan.kind);
  object["size"] = e.size;
  object["time"] = isoTimeText(e);
  object["timeValid"] = e.hasValidDate() && e.hasValidTime();
  object["attributes"] = attributeLetters(e.attributes, "");
  object["firstCluster"] = e.firstCluster;
  // Taken from walking the chain, not derived from the size, so the two can disagree.
  object["clusters"] = walkChain(clusters, e.firstCluster).clusters;
  return object;
}

Json imageObject(const DiskImage& image) {
  Json object;
  object["type"] = "image";
  object["disks"] = image.diskCount();
  object["size"] = image.imageSize();
  return object;
}

Json faultList(const std::vector<Fault>& faults, const DirectoryEntry* entry) {
  // Made an array up front so that no faults give [] and not the null of a default Json.
  Json list = Json::array();
  for (const Fault& f : faults) {
    Json item;
    item["kind"] = faultKindName(f.kind);
    item["text"] = faultText(f, entry);
    switch (f.kind) {
      case FaultKind::kSectorMissing:
      case FaultKind::kSectorShort:
      case FaultKind::kSectorDuplicated:
      case FaultKind::kSectorStatus:
      case FaultKind::kSectorDeleted:
        item["track"] = f.track;
        item["sector"] = f.sector;
        // A negative lastTrack means the fault covers no run; 0 is a real track and still counts
        // as an end.
        if (f.lastTrack >= 0) {
          item["lastTrack"] = f.lastTrack;
          item["lastSector"] = f.lastSector;
        }
        break;
      case FaultKind::kTrackOutsideDisk:
      case FaultKind::kTrackPastImageEnd:
        item["track"] = f.track;
        if (f.lastTrack >= 0) item["lastTrack"] = f.lastTrack;
        break;
      default:
        break;
    }
    list.push_back(std::move(item));
  }
  return list;
}

std::string jsonLine(const Json& object) {
  // Names stay UTF-8 as they are, so that grep finds them in the listing;
  // control characters, quotes and backslashes are still escaped, as JSON
  // requires. Every string was made valid UTF-8 above; the dump replaces
  // anything else with U+FFFD rather than fail.
  std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  // With indent -1 and line breaks inside strings escaped, this is the line's only raw newline.
  line += '\n';
  return line;
}

}  // namespace dimcut
