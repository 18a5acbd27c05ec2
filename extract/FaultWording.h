// The plain words of a fault, as a test run reports it after the disk
// number and the entry's path, and as the JSON listing and the page give
// it:
//
//   chain ends after 3 of 10 clusters (cluster 57 is marked free); the file gets ...
//   track 14 sector 3 has a data CRC error
//   track 2 sector 2 (root directory) is missing
//   tracks 78-159 are missing
//   the track table entries of tracks 54-79 lead past the end of the image
#ifndef DIMCUT_EXTRACT_FAULTWORDING_H_
#define DIMCUT_EXTRACT_FAULTWORDING_H_

#include <string>

#include "volume/DirectoryEntry.h"
#include "volume/Fault.h"
#include "volume/VolumeLayout.h"

namespace dimcut {

// The words of `fault`, found on `entry` (null for a disk's own fault).
// ASCII, except where a fault names another entry's path, whose code page
// 932 bytes are kept.
std::string faultWords(const Fault& fault, const DirectoryEntry* entry);

// The same words as a person reads them (UTF-8): another entry's path in
// its display form (EntryName.h).
std::string faultText(const Fault& fault, const DirectoryEntry* entry);

// A short fixed name of the fault's kind for scripts, such as
// "chain-broken" or "sector-status".
const char* faultKindName(FaultKind kind);

// What a disk of no layout the tool reads is said to hold: the first words
// of its fault and its message.
extern const char kNoVolumeWords[];  // "no FAT12 volume that dimcut can read"
// Why, from what was found instead: "its tracks hold 8 sectors of 1024
// bytes; the parameter block of its first sector states 512 bytes a
// sector; its allocation table begins with 00 00 00, no media byte of a
// layout without a parameter block".
std::string evidenceWords(const LayoutEvidence& evidence);
// A disk's layout as a person reads it: "1024-byte sectors, 8 a track, 77
// cylinders of 2 heads, from the parameter block", "the fixed layout
// (...)", or for none the words of its fault.
std::string layoutText(const VolumeLayout& layout);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_FAULTWORDING_H_
