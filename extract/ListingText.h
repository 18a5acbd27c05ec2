// How an entry's fields read as text, in the listing line of the command,
// the JSON listing, the fault lines and the page alike:
//
//   NAME.EXT        1234 1995/04/02 12:00:00 A
//
// The listing line is the name (with a recursive walk, the path) padded
// with spaces to kListedNameWidth bytes, then the fields: " %8d %04d/%02d/%02d
// %02d:%02d:%02d " for size, date and time, the letters "A " "D " "V " "S "
// "H " "R" of the set attribute bits in that order, and three spaces. The
// name's bytes are the entry's own; how they are shown is the front end's
// matter, so the line is made of the name and the fields after it.
#ifndef DIMCUT_EXTRACT_LISTINGTEXT_H_
#define DIMCUT_EXTRACT_LISTINGTEXT_H_

#include <string>

#include "volume/DirectoryEntry.h"

namespace dimcut {

// The width the name is padded to, that of the longest one, "NAME.EXT".
constexpr int kListedNameWidth = 12;
constexpr int kListingFieldsBufferSize = 80;

// Stores the part of the line after the name, NUL-terminated, and returns
// its length. It always fits the buffer.
int formatListingFields(const DirectoryEntry& entry, char (&out)[kListingFieldsBufferSize]);

// The whole line of the entry at `path` (code page 932 bytes) as the
// command writes it to a file or a pipe: the path's own bytes padded to
// kListedNameWidth, the fields and a line end.
std::string listingLine(const char* path, const DirectoryEntry& entry);

// The stored date as the listing shows it, "1995/04/02", valid or not.
std::string dateText(const DirectoryEntry& entry);
// The stored time, "12:00:00".
std::string clockText(const DirectoryEntry& entry);
// Date and time as ISO 8601 without a zone, "1995-04-02T12:00:00".
std::string isoTimeText(const DirectoryEntry& entry);
// The letters of the set attribute bits, in the listing's order (A D V S H
// R), each followed by `separator` but the last: "A R" with " ", "AR" with
// "".
std::string attributeLetters(unsigned attributes, const char* separator);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_LISTINGTEXT_H_
