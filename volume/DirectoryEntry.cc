/*
 * Turns the raw bytes of a directory entry into plain fields and judges the date and time
 * separately. Decoding accepts whatever the bits hold, so a caller that needs a real date or time
 * asks the two checks afterwards.
 */
#include "volume/DirectoryEntry.h"

#include <cstring>

#include "image/ByteOrder.h"

namespace dimcut {

namespace {

// Appends bytes of a space-padded field up to its first space.
int appendField(const unsigned char* field, int length, char* out, int used) {
  for (int i = 0; i < length && field[i] != ' '; ++i) out[used++] = static_cast<char>(field[i]);
  return used;
}

}  // namespace

DirectoryEntry DirectoryEntry::decode(const unsigned char* entry) {
  DirectoryEntry e{};
  int used = appendField(entry + kEntryNameOffset, kEntryNameLength, e.name, 0);
  // Only the first extension byte decides whether there is an extension.
  if (entry[kEntryExtensionOffset] != ' ') {
    e.name[used++] = '.';
    used = appendField(entry + kEntryExtensionOffset, kEntryExtensionLength, e.name, used);
  }
  // At most 8 + 1 + 3 = 12 bytes come before this NUL, which then takes the last of the 13 places.
  e.name[used] = '\0';
  std::memcpy(e.storedName, entry + kEntryNameOffset, sizeof e.storedName);

  e.attributes = entry[kEntryAttributesOffset];
  unsigned time = readLe16(entry + kEntryTimeOffset);
  unsigned date = readLe16(entry + kEntryDateOffset);
  // A time of 0x645C gives 12:34:56: 12 in the top five bits, 34 in the middle six, and 28,
  // doubled, in the low five.
  e.hour = static_cast<int>(time >> 11);
  e.minute = static_cast<int>((time >> 5) & 0x3F);
  e.second = static_cast<int>((time & 0x1F) * 2);
  e.year = static_cast<int>((date >> 9) + 1980);
  e.month = static_cast<int>((date >> 5) & 0x0F);
  e.day = static_cast<int>(date & 0x1F);
  e.firstCluster = readLe16(entry + kEntryFirstClusterOffset);
  e.size = static_cast<int32_t>(readLe32(entry + kEntrySizeOffset));
  return e;
}

bool DirectoryEntry::hasValidDate() const {
  static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // Years run from 1980 to 2107: 2000 is a leap year, 2100 is not.
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The range check above must come first: the four month bits can hold 0 or 13 to 15, which would
  // index outside the table.
  int days = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= days;
}

bool DirectoryEntry::hasValidTime() const {
  // Decoded fields can reach hour 31, minute 63 and second 62.
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace dimcut
