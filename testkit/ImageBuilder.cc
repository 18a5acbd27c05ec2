/*
 * Builds floppy disk images in memory for tests, byte by byte, so that a test can produce both
 * well-formed and deliberately inconsistent ones. A Fat12Volume holds the flat bytes of a volume;
 * its methods write table entries, directories and file data straight into that buffer. toDisk
 * then cuts the buffer into sector records grouped by track, and buildImage turns such layouts
 * into the final bytes, one disk after another. Faults go in at two stages: the functions taking a
 * DiskLayout alter records before buildImage, and those taking Bytes patch the finished image.
 * Their order matters, because a layout is a copy and later changes to the volume do not reach it.
 */
#include "testkit/ImageBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dimcut {
namespace testing {

namespace {

// The header is the 32 bytes before the track table plus 164 entries of 4 bytes: 32 + 656 = 688.
constexpr int kHeaderSize = 688;
constexpr int kTrackTableOffset = 32;
constexpr int kRecordHeaderSize = 16;

void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Serializes one disk as header, track table and sector records. Fields that are negative in the
// model are computed from the real contents; other values are written as they stand, so a header
// can contradict the data that follows it.
Bytes buildDisk(const DiskLayout& disk) {
  Bytes out(kHeaderSize, 0);
  std::memcpy(out.data(), disk.name.data(), std::min<std::size_t>(disk.name.size(), 16));
  out[26] = disk.writeProtect;
  out[27] = disk.mediaType;
  // A track's offset is the output size before its first record is appended, counted from the
  // start of this disk. Tracks without a model keep offset 0. Out is indexed anew for each write
  // because the inserts may move its storage.
  for (const auto& [t, track] : disk.tracks) {
    if (t < 0 || t >= 164) continue;
    putLe32(&out[kTrackTableOffset + 4 * t], static_cast<uint32_t>(out.size()));
    for (const SectorRecord& s : track.sectors) {
      uint8_t h[kRecordHeaderSize] = {};
      h[0] = s.c;
      h[1] = s.h;
      h[2] = s.r;
      h[3] = s.n;
      // The count is repeated in every record of the track, and dropping or duplicating a sector
      // changes it unless countField pins it.
      int count = s.countField >= 0 ? s.countField : static_cast<int>(track.sectors.size());
      putLe16(h + 4, static_cast<uint16_t>(count));
      int size = s.dataSizeField >= 0 ? s.dataSizeField : static_cast<int>(s.data.size());
      h[7] = s.deleted;
      h[8] = s.status;
      putLe16(h + 14, static_cast<uint16_t>(size));
      out.insert(out.end(), h, h + kRecordHeaderSize);
      out.insert(out.end(), s.data.begin(), s.data.end());
    }
  }
  // Runs after the loop so that these values replace the computed offsets. The keys must lie
  // within the table, 0 to 163.
  for (const auto& [t, value] : disk.trackEntryField) {
    putLe32(&out[kTrackTableOffset + 4 * t], static_cast<uint32_t>(value));
  }
  // Taken last, when out has its full length, header included.
  uint32_t size = disk.diskSizeField >= 0 ? static_cast<uint32_t>(disk.diskSizeField)
                                          : static_cast<uint32_t>(out.size());
  putLe32(&out[28], size);
  return out;
}

}  // namespace

// Returns the first record with this number, so after duplicateSector it still finds the original.
// The pointer lasts until the sectors vector is changed.
SectorRecord* TrackImage::sector(int r) {
  for (SectorRecord& s : sectors) {
    if (s.r == r) return &s;
  }
  return nullptr;
}

Bytes buildImage(const std::vector<DiskLayout>& disks) {
  Bytes out;
  for (const DiskLayout& d : disks) {
    Bytes disk = buildDisk(d);
    out.insert(out.end(), disk.begin(), disk.end());
  }
  return out;
}

// Sums the real built lengths of the disks before index, ignoring what diskSizeField claims, so
// the result is a true offset into buildImage's output. The index may equal the number of disks,
// which gives the total length.
int64_t diskStart(const std::vector<DiskLayout>& disks, int index) {
  int64_t start = 0;
  for (int i = 0; i < index; ++i) start += static_cast<int64_t>(buildDisk(disks[i]).size());
  return start;
}

bool writeBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // own result matters too, since buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

void setByte(Bytes& image, std::size_t offset, uint8_t value) { image.at(offset) = value; }
void setLe16(Bytes& image, std::size_t offset, uint16_t value) {
  // Checks the last byte of the field and then steps back to the first, so a field that runs past
  // the end throws before anything is written.
  putLe16(&image.at(offset + 1) - 1, value);
}
void setLe32(Bytes& image, std::size_t offset, uint32_t value) {
  putLe32(&image.at(offset + 3) - 3, value);
}
// Taking the smaller size means the image can shrink but is not padded.
void cutImage(Bytes& image, std::size_t size) { image.resize(std::min(size, image.size())); }

FatFormat FatFormat::fixedLayout() { return FatFormat(); }

namespace {

// Sets what the six standard layouts share, two heads, one reserved sector and two tables, and
// takes the rest by position. For example, twoDD720 gives 512 * 9 * 2 * 80 = 737280 bytes.
FatFormat formatOf(int sectorSize, int sectorsPerTrack, int cylinders, int tableSectors,
                   int rootEntries, int sectorsPerCluster, uint8_t media) {
  FatFormat f;
  f.sectorSize = sectorSize;
  f.sectorsPerTrack = sectorsPerTrack;
  f.heads = 2;
  f.cylinders = cylinders;
  f.reservedSectors = 1;
  f.tableCount = 2;
  f.tableSectors = tableSectors;
  f.rootEntries = rootEntries;
  f.sectorsPerCluster = sectorsPerCluster;
  f.media = media;
  return f;
}

}  // namespace

FatFormat FatFormat::twoHD() { return formatOf(1024, 8, 77, 2, 192, 1, 0xFE); }
FatFormat FatFormat::twoDD640() { return formatOf(512, 8, 80, 2, 112, 2, 0xFB); }
FatFormat FatFormat::twoDD720() { return formatOf(512, 9, 80, 3, 112, 2, 0xF9); }
FatFormat FatFormat::highDensity1440() { return formatOf(512, 18, 80, 9, 224, 1, 0xF0); }
FatFormat FatFormat::doubleSided320() { return formatOf(512, 8, 40, 1, 112, 2, 0xFF); }
FatFormat FatFormat::doubleSided360() { return formatOf(512, 9, 40, 2, 112, 2, 0xFD); }

// 4084 clusters is the most a FAT12 volume may have. With the two reserved entries the table needs
// 4086 entries of 12 bits, 6129 bytes, which fit in 24 sectors of 256 bytes but not in 23. The
// root takes 224 * 32 / 256 = 28 sectors.
FatFormat FatFormat::largestTable() {
  FatFormat f;
  f.sectorSize = 256;
  f.sectorsPerTrack = 48;
  f.cylinders = 44;
  f.reservedSectors = 1;
  f.tableCount = 2;
  f.tableSectors = 24;
  f.rootEntries = 224;
  f.media = 0xF0;
  f.sectors = 1 + 48 + 28 + 4084;  // boot, tables, root, clusters
  return f;
}

// Finds the smallest code whose size, 128 shifted left by it, reaches the sector size: 512 gives 2
// and 1024 gives 3.
int FatFormat::sizeCode() const {
  int code = 0;
  while ((128 << code) < sectorSize) ++code;
  return code;
}

// Cuts a flat volume into tracks. With 8 sectors per track and 2 heads, sector 24 begins cylinder
// 1, head 1, which is track 3. Bytes after the last whole sector are left out, and the last track
// may be short. The order affects only the sequence of records: each keeps the number of its
// position in the volume.
DiskLayout wrapVolume(const Bytes& raw, const FatFormat& format, const std::string& name,
                      RecordOrder order) {
  DiskLayout disk;
  disk.name = name;
  const int size = format.sectorSize;
  const int spt = format.sectorsPerTrack;
  const int sectors = static_cast<int>(raw.size()) / size;
  for (int first = 0; first < sectors; first += spt) {
    int cylinder = first / (spt * format.heads);
    int head = first / spt % format.heads;
    TrackImage& track = disk.tracks[2 * cylinder + head];
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < spt && first + i < sectors; ++i) {
        // In order, all in the first pass; interleaved, sector numbers
        // 1, 3, 5 ... in the first and 2, 4 ... in the second.
        bool now = order == RecordOrder::kInOrder ? pass == 0 : i % 2 == pass;
        if (!now) continue;
        SectorRecord rec;
        rec.c = static_cast<uint8_t>(cylinder);
        rec.h = static_cast<uint8_t>(head);
        rec.r = static_cast<uint8_t>(i + 1);
        rec.n = static_cast<uint8_t>(format.sizeCode());
        auto from = raw.begin() + static_cast<std::ptrdiff_t>(first + i) * size;
        rec.data = Bytes(from, from + size);
        track.sectors.push_back(std::move(rec));
      }
    }
  }
  return disk;
}

Fat12Volume::Fat12Volume() : Fat12Volume(FatFormat::fixedLayout()) {}

// Starts with a zeroed volume whose two reserved table entries are set; for media 0xF9 the first
// becomes 0xFF9. The boot sector stays blank until writeParameterBlock is called.
Fat12Volume::Fat12Volume(const FatFormat& format)
    : format_(format),
      raw_(static_cast<std::size_t>(format.totalSectors()) * format.sectorSize, 0) {
  setFat(0, 0xF00u | format.media);
  setFat(1, 0xFFF);
}

// Adopts existing bytes, padded with zeros or cut to the size of the format. The root is then
// scanned up to its first unused slot so that addEntry appends after the entries already there.
Fat12Volume::Fat12Volume(Bytes raw, const FatFormat& format)
    : format_(format), raw_(std::move(raw)) {
  raw_.resize(static_cast<std::size_t>(format.totalSectors()) * format.sectorSize, 0);
  while (nextEntry_ < format_.rootEntries && entry(nextEntry_)[0] != 0) ++nextEntry_;
}

void Fat12Volume::writeParameterBlock() {
  const FatFormat& f = format_;
  uint8_t* b = raw_.data();
  std::memset(b, 0, static_cast<std::size_t>(f.sectorSize));
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "DIMCUT  ", 8);
  putLe16(b + 11, static_cast<uint16_t>(f.sectorSize));
  b[13] = static_cast<uint8_t>(f.sectorsPerCluster);
  putLe16(b + 14, static_cast<uint16_t>(f.reservedSectors));
  b[16] = static_cast<uint8_t>(f.tableCount);
  putLe16(b + 17, static_cast<uint16_t>(f.rootEntries));
  putLe16(b + 19, static_cast<uint16_t>(f.totalSectors()));
  b[21] = f.media;
  putLe16(b + 22, static_cast<uint16_t>(f.tableSectors));
  putLe16(b + 24, static_cast<uint16_t>(f.sectorsPerTrack));
  putLe16(b + 26, static_cast<uint16_t>(f.heads));
  // Marks the serial number, label and type fields after it as present.
  b[38] = 0x29;
  putLe32(b + 39, 0x1234ABCD);
  // One literal fills two adjacent fields, 11 bytes of label and 8 bytes of file system type.
  std::memcpy(b + 43, "NO NAME    FAT12   ", 19);
  // The signature ends a sector of 512 bytes or more; a smaller sector has
  // no room for it.
  if (f.sectorSize >= 512) {
    b[510] = 0x55;
    b[511] = 0xAA;
  }
}

// Keeps the table copies identical; setFatCopy alone makes them differ.
void Fat12Volume::setFat(int cluster, unsigned value) {
  for (int copy = 0; copy < format_.tableCount; ++copy) setFatCopy(copy, cluster, value);
}

// Two 12-bit entries share three bytes, so the middle byte is merged to keep the neighbour's half.
// Setting cluster 2 to 0xABC and cluster 3 to 0x123 leaves BC 3A 12 at offset 3 of the table.
// Higher bits of the value are dropped.
void Fat12Volume::setFatCopy(int copy, int cluster, unsigned value) {
  uint8_t* fat =
      &raw_[static_cast<std::size_t>(format_.reservedSectors + copy * format_.tableSectors) *
            format_.sectorSize];
  uint8_t* p = fat + cluster / 2 * 3;
  value &= 0xFFF;
  if (cluster % 2 == 0) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (value >> 8));
  } else {
    p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((value & 0x0F) << 4));
    p[2] = static_cast<uint8_t>(value >> 4);
  }
}

// Reads the first table copy only, so a change made to another copy through setFatCopy does not
// show here or in the chain walking built on it.
unsigned Fat12Volume::fat(int cluster) const {
  const uint8_t* p = &raw_[static_cast<std::size_t>(format_.reservedSectors) * format_.sectorSize +
                           cluster / 2 * 3];
  if (cluster % 2 == 0) return p[0] | ((p[1] & 0x0F) << 8);
  return (p[1] >> 4) | (p[2] << 4);
}

// Points into the volume's own buffer, so writes take effect at once. The number is not checked
// and must be a data cluster of the format.
uint8_t* Fat12Volume::cluster(int n) {
  return &raw_[static_cast<std::size_t>(format_.firstDataSector() +
                                        (n - kVolFirstCluster) * format_.sectorsPerCluster) *
               format_.sectorSize];
}

uint8_t* Fat12Volume::entry(int index) {
  return &raw_[static_cast<std::size_t>(format_.firstRootSector()) * format_.sectorSize +
               32 * index];
}

// Overwrites a root slot directly and does not advance nextEntry_, so a later addEntry may write
// over a slot filled this way.
void Fat12Volume::setEntry(int index, const EntryLayout& e) { writeEntry(entry(index), e); }

// Fills all 32 bytes: 11 spaces pad the name and extension, and 21 zeros clear the rest. Longer
// names are cut to 8 and 3 bytes, and letters keep their case.
void Fat12Volume::writeEntry(uint8_t* p, const EntryLayout& e) {
  std::memset(p, ' ', 11);
  std::memset(p + 11, 0, 21);
  std::memcpy(p, e.name.data(), std::min<std::size_t>(e.name.size(), 8));
  std::memcpy(p + 8, e.ext.data(), std::min<std::size_t>(e.ext.size(), 3));
  p[11] = e.attributes;
  putLe16(p + 22, e.time);
  putLe16(p + 24, e.date);
  putLe16(p + 26, e.firstCluster);
  putLe32(p + 28, static_cast<uint32_t>(e.size));
}

int Fat12Volume::addEntry(EntryLayout e) {
  if (nextEntry_ >= format_.rootEntries) return -1;
  setEntry(nextEntry_, e);
  return nextEntry_++;
}

// A label uses name and extension as one field of 11 bytes: "HELLOWORLD" is stored as "HELLOWOR"
// and "LD".
int Fat12Volume::addLabel(const std::string& name) {
  EntryLayout e;
  e.name = name.substr(0, std::min<std::size_t>(name.size(), 8));
  if (name.size() > 8) e.ext = name.substr(8);
  e.attributes = 0x08;
  return addEntry(e);
}

// Adds a root entry and ends the cluster's chain, but leaves the cluster's contents alone;
// addSubdirectory also clears it and writes the dot entries.
int Fat12Volume::addDirectory(const std::string& name, int cluster) {
  EntryLayout e;
  e.name = name;
  e.attributes = 0x10;
  e.firstCluster = static_cast<uint16_t>(cluster);
  setFat(cluster, 0xFFF);
  return addEntry(e);
}

int Fat12Volume::freeClusterCount() const {
  int free = 0;
  for (int c = kVolFirstCluster; c <= format_.lastCluster(); ++c) free += fat(c) == 0;
  return free;
}

// Finds a directory slot, where dir 0 means the root and any other value is the directory's first
// cluster. With 32 entries per cluster, index 70 follows two links and lands on slot 6 of the
// third cluster. Null means that the index is negative or lies past the end of the directory.
uint8_t* Fat12Volume::entryIn(int dir, int index) {
  if (dir == 0) return index >= 0 && index < format_.rootEntries ? entry(index) : nullptr;
  const int perCluster = format_.clusterBytes() / 32;
  const int last = format_.lastCluster();
  int c = dir;
  // Each cluster is visited at most once, so a looping chain ends.
  for (int hops = 0; index >= perCluster && hops <= last; ++hops) {
    unsigned next = fat(c);
    if (next < kVolFirstCluster || next > static_cast<unsigned>(last)) return nullptr;
    c = static_cast<int>(next);
    index -= perCluster;
  }
  return index >= 0 && index < perCluster ? cluster(c) + 32 * index : nullptr;
}

// Takes the first slot whose first byte is zero. A subdirectory's chain is not extended, so -1
// means that its existing clusters are full.
int Fat12Volume::addEntryIn(int dir, const EntryLayout& e) {
  if (dir == 0) return addEntry(e);
  for (int i = 0;; ++i) {
    uint8_t* p = entryIn(dir, i);
    if (p == nullptr) return -1;
    if (p[0] != 0) continue;
    writeEntry(p, e);
    return i;
  }
}

// The cluster is cleared before any entry goes in, because addEntryIn looks for zero bytes. The
// ".." entry holds the parent's first cluster, or 0 for the root. The result is the slot in the
// parent; if that is full the result is -1, with the cluster already written.
int Fat12Volume::addSubdirectory(int parent, const std::string& name, int cluster, uint16_t date,
                                 uint16_t time) {
  setFat(cluster, 0xFFF);
  std::memset(this->cluster(cluster), 0, static_cast<std::size_t>(format_.clusterBytes()));
  EntryLayout e;
  e.name = name;
  e.attributes = 0x10;
  e.firstCluster = static_cast<uint16_t>(cluster);
  e.date = date;
  e.time = time;
  EntryLayout self = e;
  self.name = ".";
  addEntryIn(cluster, self);
  EntryLayout up = e;
  up.name = "..";
  up.firstCluster = static_cast<uint16_t>(parent);
  addEntryIn(cluster, up);
  return addEntryIn(parent, e);
}

int Fat12Volume::addFile(const std::string& name, const std::string& ext, const Bytes& data,
                         std::vector<int> clusters, uint8_t attributes) {
  int index = addFileIn(0, name, ext, data, std::move(clusters));
  // addFileIn takes no attributes, so the attribute byte is patched in the finished entry.
  if (index >= 0) entry(index)[11] = attributes;
  return index;
}

// Without given clusters, it takes the lowest free ones; if too few are left it returns -1 with
// nothing changed. Given clusters are used unchecked, so they may overlap other files or differ in
// number from what the data needs. A full directory also returns -1, but only after data and chain
// are written.
int Fat12Volume::addFileIn(int dir, const std::string& name, const std::string& ext,
                           const Bytes& data, std::vector<int> clusters) {
  const std::size_t clusterBytes = static_cast<std::size_t>(format_.clusterBytes());
  // Rounds up: 1025 bytes in clusters of 1024 need 2, and an empty file needs none and gets first
  // cluster 0.
  std::size_t needed = (data.size() + clusterBytes - 1) / clusterBytes;
  if (clusters.empty()) {
    for (int c = kVolFirstCluster; c <= format_.lastCluster() && clusters.size() < needed; ++c) {
      if (fat(c) == 0) clusters.push_back(c);
    }
    if (clusters.size() < needed) return -1;
  }
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    std::size_t from = i * clusterBytes;
    if (from < data.size()) {
      std::size_t n = std::min<std::size_t>(clusterBytes, data.size() - from);
      std::memcpy(cluster(clusters[i]), data.data() + from, n);
    }
    setFat(clusters[i], i + 1 < clusters.size() ? static_cast<unsigned>(clusters[i + 1]) : 0xFFF);
  }
  EntryLayout e;
  e.name = name;
  e.ext = ext;
  e.firstCluster = clusters.empty() ? 0 : static_cast<uint16_t>(clusters[0]);
  e.size = static_cast<int32_t>(data.size());
  return addEntryIn(dir, e);
}

DiskLayout Fat12Volume::toDisk(const std::string& name, RecordOrder order) const {
  return wrapVolume(raw_, format_, name, order);
}

// Maps a volume sector to its track and record number the way wrapVolume lays it out: with 8
// sectors per track and 2 heads, sector 29 is number 6 on track 3.
SectorPlace Fat12Volume::placeOf(int s) const {
  const FatFormat& f = format_;
  int cylinder = s / (f.sectorsPerTrack * f.heads);
  int head = s / f.sectorsPerTrack % f.heads;
  return SectorPlace{2 * cylinder + head, s % f.sectorsPerTrack + 1};
}

// Gives the first sector of the cluster; a larger cluster continues in the sectors after it.
SectorPlace Fat12Volume::placeOfCluster(int n) const {
  return placeOf(format_.firstDataSector() + (n - kVolFirstCluster) * format_.sectorsPerCluster);
}

SectorPlace sectorPlace(int k) {
  return SectorPlace{k / kVolSectorsPerTrack, k % kVolSectorsPerTrack + 1};
}

// Adding n directly means one sector per cluster, as in the constants' layout; formats with larger
// clusters need placeOfCluster.
SectorPlace clusterPlace(int n) { return sectorPlace(kVolFatSector + n + 1); }

namespace {

// The record of `place`; the test fails loudly through at() where the
// disk has no such track, and by a null record where it has no such sector.
SectorRecord& recordAt(DiskLayout& disk, SectorPlace place) {
  SectorRecord* record = disk.tracks.at(place.track).sector(place.r);
  if (record == nullptr) throw std::out_of_range("no such sector in the disk's model");
  return *record;
}

}  // namespace

// Removes every record with this number, duplicates included. A missing sector is ignored, while a
// missing track throws.
void dropSector(DiskLayout& disk, SectorPlace place) {
  std::vector<SectorRecord>& sectors = disk.tracks.at(place.track).sectors;
  sectors.erase(std::remove_if(sectors.begin(), sectors.end(),
                               [&](const SectorRecord& s) { return s.r == place.r; }),
                sectors.end());
}

// Cuts the data but leaves the size code n alone, so the two disagree in the built image.
void shortenSector(DiskLayout& disk, SectorPlace place, std::size_t bytes) {
  Bytes& data = recordAt(disk, place).data;
  data.resize(std::min(bytes, data.size()));
}

// The copy keeps the original's header fields and goes right behind it. Returning at once is
// essential, since the loop would otherwise meet the copy, match it and insert again without end.
void duplicateSector(DiskLayout& disk, SectorPlace place, const Bytes& data) {
  std::vector<SectorRecord>& sectors = disk.tracks.at(place.track).sectors;
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    if (sectors[i].r != place.r) continue;
    SectorRecord copy = sectors[i];
    copy.data = data;
    sectors.insert(sectors.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
    return;
  }
  throw std::out_of_range("no such sector in the disk's model");
}

void setSectorStatus(DiskLayout& disk, SectorPlace place, uint8_t status) {
  recordAt(disk, place).status = status;
}

void setDeletedMark(DiskLayout& disk, SectorPlace place, uint8_t mark) {
  recordAt(disk, place).deleted = mark;
}

Bytes buildImageOfNamedDisks(const std::vector<std::string>& names) {
  std::vector<DiskLayout> disks;
  for (const std::string& name : names) {
    Fat12Volume v;
    v.addFile(name, "TXT", Bytes(name.begin(), name.end()));
    disks.push_back(v.toDisk());
  }
  return buildImage(disks);
}

// Packs 31 directories of 30 files that all share one 300 KiB chain, so 930 entries claim about
// 272 MiB. The big file is added first and fills clusters from the lowest up, while the
// directories count down from 380 to 350. Each directory has 32 entries with its dot entries,
// exactly 1024 bytes.
DiskLayout amplifyingDisk() {
  Fat12Volume v;
  int big = v.addFile("BIG", "BIN", patternBytes(300 * 1024, 1));
  // addFile returns a slot, not a cluster, so the chain's start is read back from the entry.
  uint16_t first = static_cast<uint16_t>(v.entry(big)[26] | v.entry(big)[27] << 8);
  for (int d = 0; d < 31; ++d) {
    int cluster = 380 - d;
    v.addSubdirectory(0, "D" + std::to_string(d), cluster);
    for (int i = 0; i < 30; ++i) {
      EntryLayout e;
      e.name = "F" + std::to_string(i);
      e.ext = "BIN";
      e.firstCluster = first;
      e.size = 300 * 1024;
      v.addEntryIn(cluster, e);
    }
  }
  return v.toDisk();
}

int dataAreaFileBytes(const FatFormat& format) {
  return (format.totalSectors() - format.firstDataSector()) * format.sectorSize;
}

// Makes count files that all start at the first cluster and claim the whole data area, although
// that cluster's chain has a single link. A parameter block is written when the format differs
// from the fixed layout in any of the three compared fields.
DiskLayout repeatingFileDisk(const FatFormat& format, bool inSubdirectory, int count) {
  Fat12Volume v(format);
  bool fixed = format.sectorsPerTrack == kVolSectorsPerTrack &&
               format.sectorSize == kVolSectorSize && format.reservedSectors == kVolFatSector;
  if (!fixed) v.writeParameterBlock();
  // Cluster 2 ends its chain at once: the bytes run on from there.
  v.setFat(kVolFirstCluster, 0xFFF);
  int dir = 0;
  if (inSubdirectory) {
    // "." and ".." and the entries, in a chain of clusters from the last
    // one down.
    int perCluster = format.clusterBytes() / 32;
    // With 32 entries per cluster, 30 files and the dot entries fill 1 cluster, while 31 files
    // need 2.
    int clusters = (count + 2 + perCluster - 1) / perCluster;
    dir = format.lastCluster() - clusters + 1;
    v.addSubdirectory(0, "SUB", dir);
    // addSubdirectory has ended the chain at dir, so the links are laid afterwards, and before the
    // files are added, because addEntryIn reaches further clusters only through them.
    for (int c = dir; c < format.lastCluster(); ++c) v.setFat(c, static_cast<unsigned>(c + 1));
    v.setFat(format.lastCluster(), 0xFFF);
  }
  for (int i = 0; i < count; ++i) {
    EntryLayout e;
    e.name = "F" + std::to_string(i);
    e.ext = "BIN";
    e.firstCluster = kVolFirstCluster;
    e.size = dataAreaFileBytes(format);
    v.addEntryIn(dir, e);
  }
  return v.toDisk();
}

// A xorshift generator, so the same seed gives the same bytes on every run and a shorter result is
// a prefix of a longer one. The unsigned arithmetic wraps, and the odd multiplier gives different
// seeds different starting states.
Bytes patternBytes(std::size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<uint8_t>(x);
  }
  return out;
}

}  // namespace testing
}  // namespace dimcut
