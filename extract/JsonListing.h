// The objects of the JSON listing (JSON Lines, one object a line), as the
// command writes them with --json and the page reads them:
//
//   {"type":"disk","disk":N,"name","nameHex","writeProtected","mediaType",
//    "size","tracks","layout"[,"faults"]}
//   {"type":"entry","disk":N,"path","pathHex","name","nameHex","kind","size",
//    "time","timeValid","attributes","firstCluster","clusters"[,"written"
//    [,"failure"]][,"faults"]}
//   {"type":"image","disks","size","faults"}
//
// Names are in their display form (EntryName.h), with the bytes as hex
// beside them; "time" is the stored date and time as ISO 8601, valid or
// not; "layout" is {"source","sectorSize","sectorsPerTrack","cylinders",
// "heads"}, its source "fixed", "parameter-block" or "media-byte", or for a
// disk of no layout the tool reads {"source":"none","reason"}; "written" is
// the file's path from the target folder (an extraction), null where it
// got none, and "failure" then says why; "faults" lists
// {"kind","text"[,"track"[,"sector"]][,"lastTrack"[,"lastSector"]]}, the
// last two where the fault covers a run of tracks or sectors. The caller adds what only it knows
// ("written", "failure", "faults") before the line is written.
#ifndef DIMCUT_EXTRACT_JSONLISTING_H_
#define DIMCUT_EXTRACT_JSONLISTING_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "image/DiskImage.h"
#include "volume/ClusterTable.h"
#include "volume/EntryPlan.h"
#include "volume/Fault.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

using Json = nlohmann::ordered_json;

// Disk `number` (1-based), the current disk of `image`, whose volume has
// `layout`.
Json diskObject(int number, const DiskImage& image, const VolumeLayout& layout);
// The object of "layout".
Json layoutObject(const VolumeLayout& layout);
// The entry `plan` of disk `disk`, whose chain is followed through `clusters`.
Json entryObject(int disk, const EntryPlan& plan, const ClusterTable& clusters);
// The image as a whole, for a fault of its own.
Json imageObject(const DiskImage& image);
// `faults`, found on `entry` (null for a disk's or the image's own).
Json faultList(const std::vector<Fault>& faults, const DirectoryEntry* entry);

// `object` as one line of the listing, UTF-8 (control characters escaped
// as \u), and its line end.
std::string jsonLine(const Json& object);

// The bytes of `bytes` (NUL-terminated) as lower-case hex.
std::string hexOf(const char* bytes);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_JSONLISTING_H_
