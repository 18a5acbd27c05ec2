// One 32-byte entry of the root directory:
//
//   +0        +8    +11  +12        +22   +24   +26      +28
//   | name    | ext | at | (unused) | time | date | first  | size |
//   | 8 B     | 3 B | u8 | 10 B     | u16  | u16  | u16    | s32  |
//
// Name and extension are space-padded. A first name byte of 0x00 ends the
// directory and 0xE5 marks a deleted entry. Time: hour in bits 15-11,
// minute in 10-5, seconds / 2 in 4-0. Date: year - 1980 in bits 15-9,
// month in 8-5, day in 4-0.
#ifndef DIMCUT_VOLUME_DIRECTORYENTRY_H_
#define DIMCUT_VOLUME_DIRECTORYENTRY_H_

#include <cstdint>

namespace dimcut {

constexpr int kEntryNameOffset = 0;           // 8 bytes
constexpr int kEntryNameLength = 8;           //
constexpr int kEntryExtensionOffset = 8;      // 3 bytes
constexpr int kEntryExtensionLength = 3;      //
constexpr int kEntryAttributesOffset = 11;    // u8
constexpr int kEntryTimeOffset = 22;          // u16
constexpr int kEntryDateOffset = 24;          // u16
constexpr int kEntryFirstClusterOffset = 26;  // u16
constexpr int kEntrySizeOffset = 28;          // s32
constexpr int kDirectoryEntrySize = 32;

constexpr unsigned char kEntryEndOfDirectory = 0x00;
constexpr unsigned char kEntryDeleted = 0xE5;

constexpr unsigned kAttrReadOnly = 0x01;
constexpr unsigned kAttrHidden = 0x02;
constexpr unsigned kAttrSystem = 0x04;
constexpr unsigned kAttrVolumeLabel = 0x08;
constexpr unsigned kAttrDirectory = 0x10;
constexpr unsigned kAttrArchive = 0x20;
// Read-only, hidden, system and volume label together mark a slot that
// holds part of another entry's long name (as every system since the
// mid-1990s writes them before the entry itself), not an entry.
constexpr unsigned kAttrLongName = 0x0F;

// Longest listed name: 8 + '.' + 3 bytes, and its NUL.
constexpr int kEntryNameBufferSize = 13;

struct DirectoryEntry {
  // The name as listed: the base name up to its first space, then, unless
  // byte 8 is a space, a point and the extension up to its first space. The
  // bytes are the entry's own (Shift_JIS is common); a NUL among them ends
  // the string.
  char name[kEntryNameBufferSize];
  // Name and extension as stored, padding and all: two entries of one
  // directory are the same name where these 11 bytes are.
  unsigned char storedName[kEntryNameLength + kEntryExtensionLength];
  unsigned attributes;
  int year, month, day;
  int hour, minute, second;
  unsigned firstCluster;
  int32_t size;

  // Decodes the 32 bytes at `entry`. No field is range-checked.
  static DirectoryEntry decode(const unsigned char* entry);

  // True when the date names a day that exists (month 1 to 12, the day
  // within that month's length, 29 February only in a leap year), and when
  // the time lies within a day (hour 0 to 23, minute and second 0 to 59).
  bool hasValidDate() const;
  bool hasValidTime() const;

  bool isExtracted() const { return (attributes & (kAttrVolumeLabel | kAttrDirectory)) == 0; }

  // True for a slot of a long name: its "date" and "time" are characters
  // of the name, and it is no file.
  bool isLongNameSlot() const { return (attributes & 0x3F) == kAttrLongName; }
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_DIRECTORYENTRY_H_
