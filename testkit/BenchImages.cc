// The benchmark's input: an image of full disks, the same volumes as raw
// floppy images for other FAT tools, and a manifest of the files that
// extraction must produce.
//
//   make_images bench DIR DISKS [FILL_PERCENT [LAYOUT]]
//
// DIR/bench.d88        DISKS disks, each holding one volume
// DIR/vol-NN.img       the volume of disk NN as raw sectors, with a boot
//                      record so that FAT tools find the layout
// DIR/manifest.txt     per disk a line "D <image offset> <length> <record>
//                      <sector bytes>" giving the disk's place in bench.d88,
//                      the index of the sector record that holds cluster 2
//                      and the size of a sector (a cluster is one sector),
//                      then per file on it
//                        F <size> <mtime seconds> <host name>
//                        C <cluster> <cluster> ...   (its chain, in order)
//
// LAYOUT is "fixed" (the default: the tool's fixed layout, 400 sectors of
// 1024 bytes) or "2hd" (the 1.23 MB 2HD disk, 1232 sectors of 1024 bytes,
// found by its parameter block). Every track is whole and its records are
// in order. Every disk is filled to FILL_PERCENT (default 100) of its
// clusters by files of random sizes up to about a tenth of the disk (40 KiB
// on the fixed layout, 120 KiB on 2HD). Some files are deleted part way and
// their space reused, so later files are fragmented across the gaps, as on
// disks that have been in use. Names differ across disks, and some are in
// half-width katakana. Disk n's contents depend only on n, so an image of
// fewer disks holds the first disks of a larger one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "testkit/ImageMakers.h"

namespace dimcut {
namespace testing {
namespace {

constexpr int kSectorRecordHeaderBytes = 16;
constexpr int kDiskHeaderBytes = 688;
// The largest file of the random sizes: about a tenth of the data area, 40
// KiB on the fixed layout and 120 KiB on 2HD.
constexpr int kMaxFileBytes = 40 * 1024;
constexpr int kMaxFileBytes2HD = 120 * 1024;

// A small deterministic generator, so the image is the same on every host.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 16);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // Sizes spread evenly over the orders of magnitude from 128 bytes up, as
  // on real disks where small files are many and large ones few.
  int fileSize(int most) {
    double lo = std::log(128.0), hi = std::log(static_cast<double>(most));
    double u = (next() % 100000) / 100000.0;
    return static_cast<int>(std::exp(lo + u * (hi - lo))) + below(128);
  }

 private:
  uint64_t state_;
};

struct FileRecord {
  std::string hostName;
  int size;
  long mtime;
  std::vector<int> clusters;
};

// The 1024-byte sectors of the volume are the 400 sectors of its disk in
// track order; this boot record describes that layout to FAT tools: one
// reserved track pair of 10 sectors, one table sector, 64 root entries.
void writeBootRecord(Bytes& raw, int disk) {
  auto put16 = [&](int at, unsigned v) {
    raw[at] = static_cast<uint8_t>(v);
    raw[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memset(raw.data(), 0, 512);
  raw[0] = 0xEB;
  raw[1] = 0x3C;
  raw[2] = 0x90;
  std::memcpy(raw.data() + 3, "DIMCUT  ", 8);
  put16(11, 1024);  // bytes per sector
  raw[13] = 1;      // sectors per cluster
  put16(14, 10);    // reserved sectors: cylinder 0
  raw[16] = 1;      // table copies
  put16(17, 64);    // root entries
  put16(19, 400);   // sectors in the volume
  raw[21] = 0xF9;   // media byte, as in table entry 0
  put16(22, 1);     // sectors per table
  put16(24, 5);     // sectors per track
  put16(26, 2);     // heads
  raw[38] = 0x29;
  put16(39, static_cast<unsigned>(disk));
  char label[12];
  std::snprintf(label, sizeof label, "BENCH%02u    ", static_cast<unsigned>(disk) % 100u);
  std::memcpy(raw.data() + 43, label, 11);
  std::memcpy(raw.data() + 54, "FAT12   ", 8);
  raw[510] = 0x55;
  raw[511] = 0xAA;
}

// UTF-8 of a name whose bytes are ASCII or half-width katakana (0xA1-0xDF,
// U+FF61-U+FF9F).
std::string utf8Name(const std::string& cp932) {
  std::string out;
  for (unsigned char b : cp932) {
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    unsigned cp = 0xFF61 + (b - 0xA1);
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

class DiskMaker {
 public:
  DiskMaker(int disk, int fillPercent, const FatFormat& format)
      : disk_(disk),
        random_(static_cast<uint64_t>(disk) + 1),
        fixed_(format.totalSectors() == FatFormat::fixedLayout().totalSectors()),
        entries_(format.rootEntries),
        dataClusters_(format.lastCluster() - 1),
        clusterBytes_(format.clusterBytes()),
        maxFileBytes_(fixed_ ? kMaxFileBytes : kMaxFileBytes2HD),
        volume_(format) {
    targetUsed_ = dataClusters_ * fillPercent / 100;
  }

  Fat12Volume make() {
    if (fixed_) {
      writeBootRecord(volume_.raw(), disk_);
    } else {
      volume_.writeParameterBlock();
    }
    char name[9];
    std::snprintf(name, sizeof name, "BENCH%02u", static_cast<unsigned>(disk_) % 100u);
    volume_.addLabel(name);

    // Fill about two thirds, drop every third file, then fill to the
    // target: the later files take the freed gaps first.
    while (used() < targetUsed_ * 2 / 3 && addFile(maxFileBytes_)) {
    }
    for (std::size_t i = 0; i < live_.size(); i += 3) remove(i);
    while (used() < targetUsed_) {
      int entriesLeft = entries_ - entriesUsed();
      int clustersLeft = targetUsed_ - used();
      if (entriesLeft <= 0) break;
      int most = clustersLeft * clusterBytes_ < maxFileBytes_ ? clustersLeft * clusterBytes_
                                                              : maxFileBytes_;
      // The last entry takes what is left, so the disk ends up full.
      int exact =
          entriesLeft == 1 ? clustersLeft * clusterBytes_ - random_.below(clusterBytes_) : -1;
      if (!addFile(most, exact)) break;
    }
    return std::move(volume_);
  }

  const std::vector<FileRecord>& files() const { return files_; }
  std::vector<FileRecord> liveFiles() const {
    std::vector<FileRecord> out;
    for (std::size_t i : live_) {
      if (i != kRemoved) out.push_back(files_[i]);
    }
    return out;
  }

 private:
  static constexpr std::size_t kRemoved = static_cast<std::size_t>(-1);

  int used() const { return dataClusters_ - volume_.freeClusterCount(); }
  int entriesUsed() const { return 1 + static_cast<int>(live_.size()); }

  // Adds a file of `exact` bytes, or of a random size up to `most` bytes.
  bool addFile(int most, int exact = -1) {
    if (entriesUsed() >= entries_) return false;
    int size = exact >= 0 ? exact : random_.fileSize(most);
    if (exact < 0 && size > most) size = most;
    int needed = (size + clusterBytes_ - 1) / clusterBytes_;
    std::vector<int> clusters;
    for (int c = kVolFirstCluster;
         c <= dataClusters_ + 1 && static_cast<int>(clusters.size()) < needed; ++c) {
      if (volume_.fat(c) == 0) clusters.push_back(c);
    }
    if (static_cast<int>(clusters.size()) < needed || size == 0) return false;

    int number = static_cast<int>(files_.size());
    char base[9];
    std::string ext;
    if (number % 8 == 5) {
      // "ｶﾀﾛ" and the disk and file numbers.
      std::snprintf(base, sizeof base, "\xB6\xC0\xDB%02u%02u", static_cast<unsigned>(disk_) % 100u,
                    static_cast<unsigned>(number) % 100u);
      ext = "DOC";
    } else {
      std::snprintf(base, sizeof base, "D%02uF%03u", static_cast<unsigned>(disk_) % 100u,
                    static_cast<unsigned>(number) % 1000u);
      static const char* const kExtensions[] = {"TXT", "DAT", "BIN", "BAS", "COM", ""};
      ext = kExtensions[random_.below(6)];
    }
    Bytes data =
        patternBytes(static_cast<std::size_t>(size), static_cast<uint32_t>(disk_ * 1000 + number));
    int index = volume_.addFile(base, ext, data, clusters);
    if (index < 0) return false;

    // Dates from 1985 to 1999, times on even seconds.
    int year = 1985 + random_.below(15), month = 1 + random_.below(12), day = 1 + random_.below(28);
    int hour = random_.below(24), minute = random_.below(60), second = 2 * random_.below(30);
    uint8_t* entry = volume_.entry(index);
    unsigned time = static_cast<unsigned>(hour << 11 | minute << 5 | second / 2);
    unsigned date = static_cast<unsigned>((year - 1980) << 9 | month << 5 | day);
    entry[22] = static_cast<uint8_t>(time);
    entry[23] = static_cast<uint8_t>(time >> 8);
    entry[24] = static_cast<uint8_t>(date);
    entry[25] = static_cast<uint8_t>(date >> 8);

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::string hostName = utf8Name(ext.empty() ? base : std::string(base) + "." + ext);
    files_.push_back({hostName, size, static_cast<long>(std::mktime(&local)), clusters});
    entryOf_.push_back(index);
    live_.push_back(files_.size() - 1);
    return true;
  }

  void remove(std::size_t liveIndex) {
    std::size_t file = live_[liveIndex];
    for (int c : files_[file].clusters) volume_.setFat(c, 0);
    volume_.entry(entryOf_[file])[0] = 0xE5;
    live_[liveIndex] = kRemoved;
  }

  int disk_;
  Random random_;
  bool fixed_;
  int entries_;
  int dataClusters_;
  int clusterBytes_;
  int maxFileBytes_;
  int targetUsed_;
  Fat12Volume volume_;
  std::vector<FileRecord> files_;
  std::vector<int> entryOf_;
  std::vector<std::size_t> live_;  // index into files_, or kRemoved; one per entry used
};

}  // namespace

std::vector<MadeFile> benchImages(int disks, int fillPercent, const FatFormat& format,
                                  std::string* summary) {
  std::vector<MadeFile> files;
  std::vector<DiskLayout> layouts;
  std::string manifest;
  long diskOffset = 0;
  int fileCount = 0, fragmented = 0;
  long bytes = 0;
  for (int d = 0; d < disks; ++d) {
    DiskMaker maker(d, fillPercent, format);
    Fat12Volume volume = maker.make();
    char name[32];
    std::snprintf(name, sizeof name, "vol-%02d.img", d);
    files.push_back({name, volume.raw()});
    std::snprintf(name, sizeof name, "BENCH DISK %02d", d);
    layouts.push_back(volume.toDisk(name));

    long diskBytes = kDiskHeaderBytes + static_cast<long>(format.totalSectors()) *
                                            (kSectorRecordHeaderBytes + format.sectorSize);
    manifest += "D " + std::to_string(diskOffset) + " " + std::to_string(diskBytes) + " " +
                std::to_string(format.firstDataSector()) + " " + std::to_string(format.sectorSize) +
                "\n";
    for (const FileRecord& f : maker.liveFiles()) {
      manifest +=
          "F " + std::to_string(f.size) + " " + std::to_string(f.mtime) + " " + f.hostName + "\nC";
      bool split = false;
      for (std::size_t i = 0; i < f.clusters.size(); ++i) {
        manifest += " " + std::to_string(f.clusters[i]);
        if (i > 0 && f.clusters[i] != f.clusters[i - 1] + 1) split = true;
      }
      manifest += "\n";
      ++fileCount;
      fragmented += split;
      bytes += f.size;
    }
    diskOffset += diskBytes;
  }
  files.push_back({"manifest.txt", text(manifest)});
  files.push_back({"bench.d88", buildImage(layouts)});
  *summary = std::to_string(disks) + " disks, " + std::to_string(fileCount) + " files (" +
             std::to_string(fragmented) + " fragmented), " + std::to_string(bytes) + " bytes";
  return files;
}

}  // namespace testing
}  // namespace dimcut
