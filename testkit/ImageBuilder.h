// Builds D88 images and FAT12 volumes in code, for tests, the sample image,
// fuzz seeds and benchmarks. Damage is made on the model before building
// (drop a track, shorten a sector, change an ID or a count) or on the built
// bytes (cut the file, set a byte).
#ifndef DIMCUT_TESTKIT_IMAGEBUILDER_H_
#define DIMCUT_TESTKIT_IMAGEBUILDER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dimcut {
namespace testing {

using Bytes = std::vector<uint8_t>;

// One sector record of a track.
struct SectorRecord {
  uint8_t c = 0, h = 0, r = 1, n = 3;
  Bytes data;
  int countField = -1;     // sector count written in the header; -1: the track's real count
  int dataSizeField = -1;  // data size written in the header; -1: data.size()
  uint8_t deleted = 0;     // the deleted-data mark
  uint8_t status = 0;      // the controller status
};

struct TrackImage {
  std::vector<SectorRecord> sectors;
  // Finds the record with sector number `r`, or null.
  SectorRecord* sector(int r);
};

struct DiskLayout {
  std::string name;
  uint8_t mediaType = 0x20;
  uint8_t writeProtect = 0;                // 0x10: protected
  std::map<int, TrackImage> tracks;        // track index -> records; missing: table entry 0
  int64_t diskSizeField = -1;              // -1: the real size of the disk
  std::map<int, int64_t> trackEntryField;  // track table entries to write instead of the real ones
};

// The bytes of an image holding `disks` one after another.
Bytes buildImage(const std::vector<DiskLayout>& disks);

// File offset of the header of disk `index` in an image built from `disks`.
int64_t diskStart(const std::vector<DiskLayout>& disks, int index);

// Writes `bytes` as the file at `path`; false where that fails.
bool writeBytes(const std::string& path, const Bytes& bytes);

// Byte damage on a built image.
void setByte(Bytes& image, std::size_t offset, uint8_t value);
void setLe16(Bytes& image, std::size_t offset, uint16_t value);
void setLe32(Bytes& image, std::size_t offset, uint32_t value);
void cutImage(Bytes& image, std::size_t size);

// The volume geometry of the tool's fixed layout: 80 tracks of five 1024-byte
// sectors, the allocation table in track 2 sector 1, the root directory in
// track 2 sectors 2 and 3, cluster n in sector index 10 + n + 1 of the disk.
constexpr int kVolTracks = 80;
constexpr int kVolSectorsPerTrack = 5;
constexpr int kVolSectorSize = 1024;
constexpr int kVolBytes = kVolTracks * kVolSectorsPerTrack * kVolSectorSize;  // 409,600
constexpr int kVolFatSector = 10;
constexpr int kVolDirSector = 11;
constexpr int kVolFirstCluster = 2;
constexpr int kVolLastCluster = 388;

// The layout of a FAT12 volume the builder makes: the disk's geometry and
// where the tables, the root directory and the clusters lie. Logical
// sector s lies in cylinder s / (spt * heads), head (s / spt) % heads,
// sector number s % spt + 1, in D88 track 2 * cylinder + head.
struct FatFormat {
  int sectorSize = kVolSectorSize;
  int sectorsPerTrack = kVolSectorsPerTrack;
  int heads = 2;
  int cylinders = kVolTracks / 2;
  int reservedSectors = kVolFatSector;
  int tableCount = 1;
  int tableSectors = 1;
  int rootEntries = 64;
  int sectorsPerCluster = 1;
  uint8_t media = 0xF9;  // entry 0 of the table holds 0xF00 | media
  // The volume's sectors, where it leaves the last of the tracks' sectors
  // out; 0: all of them.
  int sectors = 0;

  // The tool's fixed layout (the default), and the usual FAT12 floppies:
  // the 2HD disk of the PC-98 and X68000 (1024 x 8 x 77 x 2, 1.23 MB), the
  // 2DD disks of 640 KB (512 x 8 x 80 x 2) and 720 KB (512 x 9 x 80 x 2),
  // the 1.44 MB disk (512 x 18 x 80 x 2), and the 320 KB and 360 KB disks
  // of DOS 1.1 and 2.0 (512 x 8 or 9 x 40 x 2). Each with the tables, root
  // directory and cluster size DOS gives it. And the largest volume a
  // FAT12 table numbers: 4,084 clusters of one 256-byte sector, 48 sectors
  // a track, the last cylinder not full (largestTable).
  static FatFormat fixedLayout();
  static FatFormat twoHD();
  static FatFormat twoDD640();
  static FatFormat twoDD720();
  static FatFormat highDensity1440();
  static FatFormat doubleSided320();
  static FatFormat doubleSided360();
  static FatFormat largestTable();

  int totalSectors() const { return sectors > 0 ? sectors : cylinders * heads * sectorsPerTrack; }
  int firstRootSector() const { return reservedSectors + tableCount * tableSectors; }
  int firstDataSector() const { return firstRootSector() + rootEntries * 32 / sectorSize; }
  int clusterBytes() const { return sectorsPerCluster * sectorSize; }
  int lastCluster() const { return (totalSectors() - firstDataSector()) / sectorsPerCluster + 1; }
  int sizeCode() const;
};

// How the records of a track follow each other in the image.
enum class RecordOrder {
  kInOrder,      // sector numbers 1, 2, 3 ...
  kInterleaved,  // the odd sector numbers first, then the even: 1, 3, 5 ... 2, 4 ...
};

// Wraps `raw`, a volume's sectors in logical order (a raw floppy image),
// as a D88 disk of `format`'s geometry: one record a sector, C, H and R
// from its place, N from the sector size, in `order` within each track.
DiskLayout wrapVolume(const Bytes& raw, const FatFormat& format, const std::string& name = "DIMCUT",
                      RecordOrder order = RecordOrder::kInOrder);

// Where a sector of a volume's disk lies: track index and sector number.
struct SectorPlace {
  int track;
  int r;
};

// A directory entry as the builder writes it.
struct EntryLayout {
  std::string name;  // up to 8 bytes, space-padded; may hold any byte
  std::string ext;   // up to 3 bytes, space-padded
  uint8_t attributes = 0x20;
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t date = 0x1E82;  // 1995/04/02
  uint16_t firstCluster = 0;
  int32_t size = 0;
};

// A FAT12 volume, of the fixed geometry unless a format is given, held as
// the raw sectors of its disk in logical order (a raw floppy image that FAT
// tools can read too, given a parameter block).
class Fat12Volume {
 public:
  // An empty, formatted volume: table entries 0 and 1 hold the media marks
  // (0xFF9 and 0xFFF on the fixed geometry) in every copy, everything else
  // is zero. No parameter block is written.
  Fat12Volume();
  explicit Fat12Volume(const FatFormat& format);
  // Wraps raw sectors made elsewhere (409,600 bytes for the fixed
  // geometry, else the format's sectors).
  explicit Fat12Volume(Bytes raw, const FatFormat& format = FatFormat::fixedLayout());

  Bytes& raw() { return raw_; }
  const Bytes& raw() const { return raw_; }
  const FatFormat& format() const { return format_; }

  // Writes a BIOS parameter block describing the format into the first
  // sector, as mkfs.fat lays it out.
  void writeParameterBlock();

  // setFat writes every copy of the table; setFatCopy only copy `copy`
  // (0 the first), so that the copies can be made to differ.
  void setFat(int cluster, unsigned value);
  void setFatCopy(int copy, int cluster, unsigned value);
  unsigned fat(int cluster) const;
  uint8_t* cluster(int n);
  void setEntry(int index, const EntryLayout& entry);
  // Raw bytes of directory entry `index` (32 of them).
  uint8_t* entry(int index);

  // Stores `data` in the given clusters, chains them and ends the chain with
  // 0xFFF, then writes the entry; a cluster is the format's sectors a
  // cluster. With no clusters given, takes the next
  // free ones in order. Returns the entry index, or -1 when full.
  int addFile(const std::string& name, const std::string& ext, const Bytes& data,
              std::vector<int> clusters = {}, uint8_t attributes = 0x20);
  int addEntry(EntryLayout entry);  // next free directory slot; -1 when full
  // A volume label entry, and a subdirectory entry whose one cluster ends
  // its chain; both return the entry index, or -1 when full.
  int addLabel(const std::string& name);
  int addDirectory(const std::string& name, int cluster);
  int freeClusterCount() const;

  // Subdirectories. A directory is named by its first cluster, the root by
  // 0; a subdirectory's entries fill its chain's clusters, one to every 32
  // bytes.
  // Raw bytes of entry `index` of directory `dir`, or null past its chain.
  uint8_t* entryIn(int dir, int index);
  // Writes `entry` into the first free slot (first byte 0x00) of `dir`;
  // returns the slot, or -1 when the directory is full.
  int addEntryIn(int dir, const EntryLayout& entry);
  // A subdirectory of `parent` stored in `cluster` (its chain ends there),
  // holding "." and ".." as FAT tools write them (".." is 0 for the root);
  // its entry carries `date` and `time`. Returns the entry's slot in
  // `parent`, or -1.
  int addSubdirectory(int parent, const std::string& name, int cluster, uint16_t date = 0x1E82,
                      uint16_t time = 0x6000);
  // addFile into the directory `dir`.
  int addFileIn(int dir, const std::string& name, const std::string& ext, const Bytes& data,
                std::vector<int> clusters = {});

  // The disk of this volume (wrapVolume): on the fixed geometry 80 tracks,
  // each of sectors 1 to 5, C = t / 2, H = t % 2, N = 3.
  DiskLayout toDisk(const std::string& name = "DIMCUT",
                    RecordOrder order = RecordOrder::kInOrder) const;

  // Where logical sector `s` of this volume lies on its disk, and where
  // the first sector of cluster `n` does.
  SectorPlace placeOf(int s) const;
  SectorPlace placeOfCluster(int n) const;

 private:
  static void writeEntry(uint8_t* p, const EntryLayout& entry);

  FatFormat format_;
  Bytes raw_;
  int nextEntry_ = 0;
};

// On the fixed geometry: the place of cluster `n`, and of the volume's
// sector index `k` (0 to 399, track by track).
SectorPlace clusterPlace(int n);
SectorPlace sectorPlace(int k);

// Damage to one sector of a disk, made on its model.
void dropSector(DiskLayout& disk, SectorPlace place);
void shortenSector(DiskLayout& disk, SectorPlace place, std::size_t bytes);
// A second record with the same ID right after the first, holding `data`.
void duplicateSector(DiskLayout& disk, SectorPlace place, const Bytes& data);
void setSectorStatus(DiskLayout& disk, SectorPlace place, uint8_t status);
void setDeletedMark(DiskLayout& disk, SectorPlace place, uint8_t mark);

// An image of one disk per name, each disk holding the one file NAME.TXT
// whose contents are the name's letters: a run over several disks whose
// listing and files show at once which disks were extracted.
Bytes buildImageOfNamedDisks(const std::vector<std::string>& names);

// A disk that would write without end under a recursive walk: one file of
// 300 KiB in the root, and 31 subdirectories of 30 entries each (all one
// cluster holds beside "." and "..") that are that file's chain again.
DiskLayout amplifyingDisk();

// A volume of `format` (with its parameter block, except on the fixed
// geometry) whose `count` files are each the whole data area again: every
// entry starts at cluster 2, whose chain ends there, with the size of the
// bytes from there to the volume's end (dataAreaFileBytes), so that its
// bytes run on to the end. The entries F0.BIN, F1.BIN ... lie in the
// root directory, or where `inSubdirectory` in the directory SUB, whose
// chain takes the last clusters of the volume, as many as they need.
DiskLayout repeatingFileDisk(const FatFormat& format, bool inSubdirectory, int count);
// The bytes each file of repeatingFileDisk(format, ...) gets.
int dataAreaFileBytes(const FatFormat& format);

// Deterministic bytes for file contents: every byte depends on the seed and
// the position, so a misplaced cluster is always visible.
Bytes patternBytes(std::size_t size, uint32_t seed);

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTKIT_IMAGEBUILDER_H_
