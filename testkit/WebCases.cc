// The images that the browser front end is compared on, beside the fuzz
// seeds: what the page shows on top of the command's listing (write
// protection, dates a zip must clamp, names the browser decodes, the same
// name on two disks, subdirectories) and a sweep of volumes whose allocation
// table and directory carry random damage.
//
//   make_images web-cases DIR [NAME_TABLE]
//
// With the shared table of names (tests/data/entry-names.tsv) it also
// writes web-names-table.d88, one disk per case (testkit/NameTable.h).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "testkit/ImageMakers.h"
#include "testkit/NameTable.h"

namespace dimcut {
namespace testing {
namespace {

uint16_t fatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t fatTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// A volume with one file per (date, time), each named by its place.
DiskLayout datedDisk() {
  struct Stamp {
    int year, month, day, hour, minute, second;
  };
  const Stamp stamps[] = {
      {1980, 1, 1, 0, 0, 0},    {2107, 12, 31, 23, 59, 58}, {2000, 2, 29, 12, 0, 0},
      {2100, 2, 29, 12, 0, 0},  {1981, 2, 29, 1, 2, 4},     {1995, 0, 10, 10, 0, 0},
      {1995, 13, 1, 10, 0, 0},  {1995, 4, 0, 10, 0, 0},     {1995, 4, 31, 10, 0, 0},
      {1995, 4, 2, 24, 0, 0},   {1995, 4, 2, 31, 63, 62},   {2099, 12, 31, 23, 59, 58},
      {1995, 4, 2, 10, 59, 60}, {1995, 4, 2, 10, 60, 0},
  };
  Fat12Volume v;
  int i = 0;
  for (const Stamp& s : stamps) {
    int index = v.addFile("DATE" + std::to_string(i), "TXT", patternBytes(100 + i, i));
    uint8_t* e = v.entry(index);
    uint16_t date = fatDate(s.year, s.month, s.day);
    uint16_t time = fatTime(s.hour, s.minute, s.second);
    e[22] = time & 0xFF;
    e[23] = time >> 8;
    e[24] = date & 0xFF;
    e[25] = date >> 8;
    ++i;
  }
  return v.toDisk("DATES");
}

// Names where the browser's decoder and the C library's must agree, or
// where they do not (0x80).
DiskLayout namesDisk() {
  Fat12Volume v;
  const std::string names[] = {
      "\x80",     "A\x80",    "\x95\x5C",     "\x83\x5C\x83\x74", "\x81",
      "\xA0",     "\xFD\xFE", "\xB1\xB2",     "\x88\x9F",         "\x87\x40",
      "\xEE\xFC", "\xFA\x40", "\x82\xA0\x81", "\xE5\x40",         "\x05\x40",
      "a~b\\c",   "\x7F",     "\x85\x40",     "<B>X</B>",         "&amp;",
  };
  int i = 0;
  // Markup in a name must show as the characters it is.
  for (const std::string& n : names) v.addFile(n, "T" + std::to_string(i++ % 10), text(n + "\n"));
  return v.toDisk("NAMES");
}

DiskLayout readmeDisk(const std::string& contents, const std::string& diskName) {
  Fat12Volume v;
  v.addFile("README", "TXT", text(contents));
  v.addFile(diskName, "DAT", patternBytes(3000, static_cast<uint32_t>(contents.size())));
  return v.toDisk(diskName);
}

// Files inside subdirectories two levels deep, and a directory whose chain
// points back at its parent.
DiskLayout treeDisk() {
  Fat12Volume v;
  v.addFile("TOP", "TXT", text("top\n"));
  int docs = v.addDirectory("DOCS", 20);
  (void)docs;
  // Entries of DOCS in cluster 20: ".", "..", a file, a subdirectory.
  auto put = [&v](int cluster, int slot, const std::string& name, const std::string& ext,
                  uint8_t attributes, uint16_t first, int32_t size) {
    uint8_t* e = v.cluster(cluster) + slot * 32;
    std::string n = name + std::string(8 - name.size(), ' ');
    std::string x = ext + std::string(3 - ext.size(), ' ');
    for (int k = 0; k < 8; ++k) e[k] = static_cast<uint8_t>(n[k]);
    for (int k = 0; k < 3; ++k) e[8 + k] = static_cast<uint8_t>(x[k]);
    e[11] = attributes;
    e[22] = 0x00;
    e[23] = 0x60;
    e[24] = 0x82;
    e[25] = 0x1E;
    e[26] = first & 0xFF;
    e[27] = first >> 8;
    e[28] = size & 0xFF;
    e[29] = (size >> 8) & 0xFF;
    e[30] = (size >> 16) & 0xFF;
    e[31] = (size >> 24) & 0xFF;
  };
  put(20, 0, ".", "", 0x10, 20, 0);
  put(20, 1, "..", "", 0x10, 0, 0);
  put(20, 2, "GUIDE", "TXT", 0x20, 22, 6);
  put(20, 3, "SUB", "", 0x10, 21, 0);
  put(20, 4, "\x83\x65", "", 0x20, 23, 5);
  put(21, 0, "DEEP", "BIN", 0x20, 24, 2000);
  put(21, 1, "BACK", "", 0x10, 20, 0);
  v.setFat(21, 0xFFF);
  for (int c : {22, 23}) v.setFat(c, 0xFFF);
  v.setFat(24, 25);
  v.setFat(25, 0xFFF);
  const char guide[] = "guide\n";
  for (int k = 0; k < 6; ++k) v.cluster(22)[k] = static_cast<uint8_t>(guide[k]);
  for (int k = 0; k < 5; ++k) v.cluster(23)[k] = static_cast<uint8_t>("kana\n"[k]);
  Bytes deep = patternBytes(2000, 7);
  for (int k = 0; k < 2000; ++k) v.cluster(24 + k / 1024)[k % 1024] = deep[k];
  return v.toDisk("TREE");
}

// A full volume with random bytes written over its allocation table and
// directory: chains that cross, loop and leave the volume, and entries with
// any name, size and date.
DiskLayout sweptDisk(uint32_t seed) {
  std::mt19937 random(seed);
  Fat12Volume v;
  for (int i = 0; i < 12; ++i) {
    v.addFile("F" + std::to_string(i), "BIN",
              patternBytes(static_cast<std::size_t>(random() % 20000), seed * 100 + i));
  }
  Bytes& raw = v.raw();
  for (int k = 0; k < 60; ++k) {
    // Sector 10 is the table, 11 and 12 the directory.
    std::size_t at = 10 * 1024 + random() % (3 * 1024);
    raw[at] = static_cast<uint8_t>(random());
  }
  return v.toDisk("SWEEP" + std::to_string(seed));
}

// Damage the page must mark: a chain that ends before the size, a sector
// missing under a file, a sector with a CRC error under another, and a
// cluster two files share.
DiskLayout damagedDisk() {
  Fat12Volume v;
  v.addFile("SHORT", "TXT", patternBytes(3000, 1), {30, 31, 32});
  v.setFat(31, 0);  // the chain ends after two of three clusters
  v.addFile("HOLE", "BIN", patternBytes(2048, 2), {40, 41});
  v.addFile("CRC", "TXT", text("checked\n"), {50});
  v.addFile("FINE", "TXT", text("fine\n"), {60});
  int shared = v.addFile("SHARE", "TXT", text("shared\n"), {70});
  (void)shared;
  EntryLayout second;
  second.name = "ALSO";
  second.ext = "TXT";
  second.firstCluster = 70;
  second.size = 7;
  v.addEntry(second);
  DiskLayout disk = v.toDisk("DAMAGED");
  dropSector(disk, clusterPlace(41));
  setSectorStatus(disk, clusterPlace(50), 0xB0);
  return disk;
}

// Names that share one file name in a zip, on one disk: a slash and a
// control byte that both become '_', letters that differ in case only, and
// names a zip must not keep as they are (a backslash, a drive letter).
DiskLayout clashingDisk() {
  Fat12Volume v;
  v.addFile("A/B", "TXT", text("slash\n"));
  v.addFile(
      "A\x01"
      "B",
      "TXT", text("control\n"));
  v.addFile("read", "me", text("lower\n"));
  v.addFile("READ", "ME", text("upper\n"));
  v.addFile("..\\EVIL", "TXT", text("up\n"));
  v.addFile("C:\\X", "TXT", text("drive\n"));
  return v.toDisk("CLASHES");
}

// Folders: an empty one, and one that two disks both hold (one folder in
// the zip), each with a file of its own name inside.
DiskLayout foldersDisk(const std::string& file) {
  Fat12Volume v;
  v.addSubdirectory(0, "EMPTY", 20);
  v.addSubdirectory(0, "SHARED", 21, 0x2A21, 0x5000);
  v.addFileIn(21, file, "TXT", text(file + "\n"));
  return v.toDisk("FOLDERS");
}

// A disk of one of the usual FAT12 layouts, with its parameter block,
// holding one file.
DiskLayout formattedDisk(const FatFormat& format, const std::string& name, uint32_t seed) {
  Fat12Volume v(format);
  if (format.sectorsPerTrack != kVolSectorsPerTrack) v.writeParameterBlock();
  v.addFile(name, "TXT", text(name + " is here\n"));
  v.addFile(name, "BIN", patternBytes(3000 + seed, seed));
  return v.toDisk(name);
}

// Disks of no layout the tool reads: a 720 KB volume without its
// parameter block (9 sectors of 512 bytes and no block: no layout says
// where its table lies), and random bytes on the tracks of a 320 KB disk.
DiskLayout blocklessDisk() {
  Fat12Volume v(FatFormat::twoDD720());
  v.addFile("LOST", "TXT", text("lost\n"));
  return v.toDisk("BLOCKLESS");
}
DiskLayout randomDisk(const FatFormat& f) {
  return wrapVolume(patternBytes(static_cast<std::size_t>(f.totalSectors()) * f.sectorSize, 9), f,
                    "RANDOM");
}

}  // namespace

std::vector<MadeFile> webCases(const std::string& nameTable) {
  std::vector<MadeFile> out;
  out.push_back({"web-dates", buildImage({datedDisk()})});
  out.push_back({"web-names", buildImage({namesDisk()})});
  out.push_back({"web-tree", buildImage({treeDisk()})});
  out.push_back({"web-same-name-on-two-disks",
                 buildImage({readmeDisk("first disk\n", "ONE"), readmeDisk("second\n", "TWO"),
                             readmeDisk("third disk's\n", "THREE")})});
  std::vector<DiskLayout> guarded = {readmeDisk("guarded\n", "GUARDED"),
                                     readmeDisk("open\n", "OPEN")};
  Bytes protectedImage = buildImage(guarded);
  setByte(protectedImage, static_cast<std::size_t>(diskStart(guarded, 0)) + 26, 0x10);
  out.push_back({"web-write-protected", protectedImage});
  out.push_back({"web-not-an-image", text("This is a text file, not a disk image.\n")});
  out.push_back({"web-damaged", buildImage({damagedDisk()})});
  out.push_back({"web-clashes", buildImage({clashingDisk()})});
  out.push_back({"web-folders", buildImage({foldersDisk("ONE"), foldersDisk("TWO")})});
  // A disk of no layout wherever it lies, the readable layouts around it:
  // the page lists it with its reason as the command names it.
  out.push_back({"web-no-volume-only", buildImage({randomDisk(FatFormat::doubleSided320())})});
  out.push_back({"web-no-volume-first",
                 buildImage({blocklessDisk(), formattedDisk(FatFormat::fixedLayout(), "FIXED", 1),
                             formattedDisk(FatFormat::twoHD(), "HD", 2)})});
  out.push_back({"web-no-volume-between",
                 buildImage({formattedDisk(FatFormat::twoDD720(), "DD", 3),
                             randomDisk(FatFormat::doubleSided320()),
                             formattedDisk(FatFormat::doubleSided360(), "SMALL", 4)})});
  out.push_back(
      {"web-no-volume-last",
       buildImage({formattedDisk(FatFormat::highDensity1440(), "HIGH", 5),
                   formattedDisk(FatFormat::doubleSided320(), "TINY", 6), blocklessDisk()})});
  if (!nameTable.empty()) {
    std::vector<int> disks;
    out.push_back({"web-names-table", nameTableImage(readNameTable(nameTable), &disks)});
  }
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    out.push_back({"web-sweep-" + std::to_string(seed), buildImage({sweptDisk(seed)})});
  }
  for (MadeFile& image : out) image.name += ".d88";
  return out;
}

}  // namespace testing
}  // namespace dimcut
