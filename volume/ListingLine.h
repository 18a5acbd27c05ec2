// The listing line of an entry:
//
//   NAME.EXT        1234 1995/04/02 12:00:00 A
//
// the name (with a recursive walk, its path) padded with spaces to
// kListedNameWidth bytes, then " %8d %04d/%02d/%02d %02d:%02d:%02d " for
// size, date and time, the letters "A " "D " "V " "S " "H " "R" of the set
// attribute bits in that order, and three spaces. The name's bytes are the
// entry's own; how they are shown is the front end's matter, so the line is
// made of the name and the fields after it.
#ifndef DIMCUT_VOLUME_LISTINGLINE_H_
#define DIMCUT_VOLUME_LISTINGLINE_H_

#include "volume/DirectoryEntry.h"

namespace dimcut {

// The width the name is padded to, that of the longest one, "NAME.EXT".
constexpr int kListedNameWidth = 12;
constexpr int kListingFieldsBufferSize = 80;

// Stores the part of the line after the name, NUL-terminated, and returns
// its length. It always fits the buffer.
int formatListingFields(const DirectoryEntry& entry, char (&out)[kListingFieldsBufferSize]);

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_LISTINGLINE_H_
