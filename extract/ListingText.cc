#include "extract/ListingText.h"

#include <cstdio>
#include <cstring>

namespace dimcut {

namespace {

// The attribute bits that have a letter, in the order the listing shows
// them.
const struct {
  unsigned bit;
  char letter;
} kLetters[] = {{kAttrArchive, 'A'}, {kAttrDirectory, 'D'}, {kAttrVolumeLabel, 'V'},
                {kAttrSystem, 'S'},  {kAttrHidden, 'H'},    {kAttrReadOnly, 'R'}};

}  // namespace

int formatListingFields(const DirectoryEntry& e, char (&out)[kListingFieldsBufferSize]) {
  // The widest fields a decoded entry can give (an 11-character size, a
  // four-digit year, two-digit others) and all six letters come to 51 bytes.
  int used =
      std::snprintf(out, sizeof out, " %8d %04d/%02d/%02d %02d:%02d:%02d ",
                    static_cast<int>(e.size), e.year, e.month, e.day, e.hour, e.minute, e.second);
  // Every letter is followed by a space but "R", which comes last.
  for (const auto& l : kLetters) {
    if ((e.attributes & l.bit) == 0) continue;
    out[used++] = l.letter;
    if (l.bit != kAttrReadOnly) out[used++] = ' ';
  }
  std::memcpy(out + used, "   ", 4);
  return used + 3;
}

std::string listingLine(const char* path, const DirectoryEntry& entry) {
  std::string line(path);
  if (line.size() < static_cast<std::size_t>(kListedNameWidth)) line.resize(kListedNameWidth, ' ');
  char fields[kListingFieldsBufferSize];
  line.append(fields, static_cast<std::size_t>(formatListingFields(entry, fields)));
  line += '\n';
  return line;
}

std::string dateText(const DirectoryEntry& e) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", e.year, e.month, e.day);
  return text;
}

std::string clockText(const DirectoryEntry& e) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", e.hour, e.minute, e.second);
  return text;
}

std::string isoTimeText(const DirectoryEntry& e) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", e.year, e.month, e.day, e.hour,
                e.minute, e.second);
  return text;
}

std::string attributeLetters(unsigned attributes, const char* separator) {
  std::string out;
  for (const auto& l : kLetters) {
    if ((attributes & l.bit) == 0) continue;
    if (!out.empty()) out += separator;
    out += l.letter;
  }
  return out;
}

}  // namespace dimcut
