// The sample image: two disks with a label, an empty subdirectory, an empty
// file, a fragmented file and a name in half-width katakana.
#include <string>

#include "testkit/ImageBuilder.h"
#include "testkit/ImageMakers.h"

namespace dimcut {
namespace testing {
namespace {

Bytes lines(const std::string& prefix, int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += prefix + " line " + std::to_string(i) + "\r\n";
  return text(s);
}

Fat12Volume firstDisk() {
  Fat12Volume v;
  v.addLabel("SAMPLE");
  v.addFile("README", "TXT", text("This file came off disk 1 of the dimcut sample image.\r\n"));
  v.addFile("PART1", "DAT", lines("part one", 40), {3});
  // Fragmented: the chain runs 4, 7, 5, out of order on the disk.
  v.addFile("STORY", "TXT", lines("a fragmented story", 80), {4, 7, 5});
  v.addFile("EMPTY", "", Bytes());
  v.addSubdirectory(0, "DOCS", 8);
  // "ﾃｽﾄ" in half-width katakana (code page 932).
  v.addFile("\xc3\xbd\xc4", "TXT", text("katakana name\r\n"));
  return v;
}

Fat12Volume secondDisk() {
  Fat12Volume v;
  v.addFile("NOTES", "TXT", text("Disk 2 holds these notes and a binary file.\r\n"));
  v.addFile("DATA", "BIN", patternBytes(5000, 7));
  return v;
}

}  // namespace

Bytes sampleImage() {
  return buildImage({firstDisk().toDisk("SAMPLE DISK 1"), secondDisk().toDisk("SAMPLE DISK 2")});
}

}  // namespace testing
}  // namespace dimcut
