#include "volume/ListingLine.h"

#include <cstdio>
#include <cstring>

namespace dimcut {

int formatListingFields(const DirectoryEntry& e, char (&out)[kListingFieldsBufferSize]) {
  // The widest fields a decoded entry can give (an 11-character size, a
  // four-digit year, two-digit others) and all six letters come to 51 bytes.
  int used =
      std::snprintf(out, sizeof out, " %8d %04d/%02d/%02d %02d:%02d:%02d ",
                    static_cast<int>(e.size), e.year, e.month, e.day, e.hour, e.minute, e.second);
  static const struct {
    unsigned bit;
    const char* letter;
  } kLetters[] = {{kAttrArchive, "A "}, {kAttrDirectory, "D "}, {kAttrVolumeLabel, "V "},
                  {kAttrSystem, "S "},  {kAttrHidden, "H "},    {kAttrReadOnly, "R"}};
  for (const auto& l : kLetters) {
    if (e.attributes & l.bit) {
      std::memcpy(out + used, l.letter, std::strlen(l.letter) + 1);
      used += static_cast<int>(std::strlen(l.letter));
    }
  }
  std::memcpy(out + used, "   ", 4);
  return used + 3;
}

}  // namespace dimcut
