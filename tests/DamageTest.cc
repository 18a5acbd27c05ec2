// The test mode (-t) on the built binary: each kind of damage, made by the
// image builder, gives its fault lines after the listing line they concern
// and status 2; a clean image gives the bare listing and status 0. Also
// -v, which puts the same lines on standard error while extracting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

// A disk of the fixed geometry, every track complete: its header and 400
// records of 16 + 1024 bytes.
constexpr int kDiskBytes = 688 + 400 * (16 + 1024);

// A.TXT, 3000 bytes in clusters 2, 3, 4 (track 2 sectors 4 and 5, track 3
// sector 1); B.TXT, 1500 bytes in clusters 5, 6 (track 3 sectors 2, 3).
Fat12Volume baseVolume() {
  Fat12Volume v;
  v.addFile("A", "TXT", patternBytes(3000, 1), {2, 3, 4});
  v.addFile("B", "TXT", patternBytes(1500, 2), {5, 6});
  return v;
}

uint16_t dateWord(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t timeWord(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

void setLe16At(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void setLe32At(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Entry fields: A.TXT is entry 0, B.TXT entry 1.
void setSize(Fat12Volume& v, int entry, int32_t size) {
  setLe32At(v.entry(entry) + 28, static_cast<uint32_t>(size));
}
void setFirstCluster(Fat12Volume& v, int entry, uint16_t cluster) {
  setLe16At(v.entry(entry) + 26, cluster);
}
void setDate(Fat12Volume& v, int entry, uint16_t date) { setLe16At(v.entry(entry) + 24, date); }
void setTime(Fat12Volume& v, int entry, uint16_t time) { setLe16At(v.entry(entry) + 22, time); }

struct DamageCase {
  const char* name;
  std::function<void(Fat12Volume&)> volume;
  std::function<void(DiskLayout&)> disk;
  std::function<void(Bytes&)> bytes;
  std::vector<std::string> lines;  // the fault lines, in order
};

Bytes buildCase(const DamageCase& c) {
  Fat12Volume v = baseVolume();
  if (c.volume) c.volume(v);
  DiskLayout disk = v.toDisk();
  if (c.disk) c.disk(disk);
  Bytes image = buildImage({disk});
  if (c.bytes) c.bytes(image);
  return image;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string end = hostLines("\n");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

bool isFaultLine(const std::string& line) { return line.compare(0, 5, "disk ") == 0; }

// C.DAT, 20 KiB in clusters 7 to 26, beside A.TXT and B.TXT.
void addLargeFile(Fat12Volume& v) { v.addFile("C", "DAT", patternBytes(20 * 1024, 3)); }

const char kChainFree[] =
    "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 is marked free); the file gets "
    "2048 of 3000 bytes";

const DamageCase kCases[] = {
    {"Clean", nullptr, nullptr, nullptr, {}},
    {"ControllerErrorOnAnUnusedSector",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(100), 0xA0); },
     nullptr,
     {}},
    {"LeapDay", [](Fat12Volume& v) { setDate(v, 0, dateWord(1996, 2, 29)); }, nullptr, nullptr, {}},
    // Chains.
    {"ChainEndsEarly",
     [](Fat12Volume& v) { v.setFat(3, 0xFFF); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 ends it); the rest is read "
      "from the following sectors"}},
    {"ChainReachesFreeCluster",
     [](Fat12Volume& v) { v.setFat(3, 0); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it", kChainFree}},
    {"ChainReachesReservedValue",
     [](Fat12Volume& v) { v.setFat(3, 0xFF8); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 holds the reserved value "
      "0xFF8); the file gets 2048 of 3000 bytes"}},
    {"ChainReachesClusterOne",
     [](Fat12Volume& v) { v.setFat(3, 1); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 holds the reserved value "
      "0x001); the file gets 2048 of 3000 bytes"}},
    {"ChainReachesBadCluster",
     [](Fat12Volume& v) { v.setFat(3, 0xFF7); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 is marked bad); the file gets "
      "2048 of 3000 bytes"}},
    {"ChainLeavesDataArea",
     [](Fat12Volume& v) { v.setFat(3, 389); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 leads to cluster 389, outside "
      "the data area); the file gets 2048 of 3000 bytes"}},
    {"ChainLoops",
     [](Fat12Volume& v) { v.setFat(3, 2); },
     nullptr,
     nullptr,
     {"disk 1: cluster 4 is marked in use, but no file or directory reaches it",
      "disk 1 A.TXT: chain ends after 2 of 3 clusters (cluster 3 leads back to cluster 2); the "
      "file gets 2048 of 3000 bytes"}},
    {"ChainLoopsPastTheSize",
     [](Fat12Volume& v) { v.setFat(4, 3); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: chain does not end after the 3 clusters the size needs (cluster 4 leads "
      "back to cluster 3)"}},
    {"ChainLongerThanTheSize",
     [](Fat12Volume& v) { setSize(v, 0, 1500); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: chain has 3 clusters where the size needs 2"}},
    {"NoFirstCluster",
     [](Fat12Volume& v) { setFirstCluster(v, 0, 0); },
     nullptr,
     nullptr,
     {"disk 1: 3 clusters are marked in use, but no file or directory reaches them "
      "(the first is cluster 2)",
      "disk 1 A.TXT: has no chain: its first cluster is 0; the file gets 0 of 3000 bytes"}},
    {"FirstClusterOutside",
     [](Fat12Volume& v) { setFirstCluster(v, 0, 1000); },
     nullptr,
     nullptr,
     {"disk 1: 3 clusters are marked in use, but no file or directory reaches them "
      "(the first is cluster 2)",
      "disk 1 A.TXT: has no chain: its first cluster, 1000, lies outside the data area; the "
      "file gets 0 of 3000 bytes"}},
    {"TwoFilesShareACluster",
     [](Fat12Volume& v) { setFirstCluster(v, 1, 3); },
     nullptr,
     nullptr,
     {"disk 1: 2 clusters are marked in use, but no file or directory reaches them "
      "(the first is cluster 5)",
      "disk 1 B.TXT: cluster 3 is also used by A.TXT"}},
    // Sizes and dates.
    {"SizeBeyondTheDataArea",
     [](Fat12Volume& v) { setSize(v, 0, 500000); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: size 500000 is larger than the data area (399360 bytes)",
      "disk 1 A.TXT: chain ends after 3 of 390 clusters (cluster 4 ends it); the rest is read "
      "from the following sectors; the file gets 396288 of 399360 bytes"}},
    {"NegativeSize",
     [](Fat12Volume& v) { setSize(v, 1, -5); },
     nullptr,
     nullptr,
     {"disk 1 B.TXT: size -5 is negative; the file gets no bytes",
      "disk 1 B.TXT: chain has 2 clusters where the size needs 0"}},
    {"MonthThirteen",
     [](Fat12Volume& v) { setDate(v, 0, dateWord(1995, 13, 2)); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: date 1995/13/02 is not a valid date"}},
    {"DayZero",
     [](Fat12Volume& v) { setDate(v, 0, dateWord(2001, 4, 0)); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: date 2001/04/00 is not a valid date"}},
    {"LeapDayOfA100thYear",
     [](Fat12Volume& v) { setDate(v, 1, dateWord(2100, 2, 29)); },
     nullptr,
     nullptr,
     {"disk 1 B.TXT: date 2100/02/29 is not a valid date"}},
    {"HourTwentyFour",
     [](Fat12Volume& v) { setTime(v, 0, timeWord(24, 0, 0)); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: time 24:00:00 is not a valid time"}},
    {"MinuteSixty",
     [](Fat12Volume& v) { setTime(v, 1, timeWord(10, 60, 58)); },
     nullptr,
     nullptr,
     {"disk 1 B.TXT: time 10:60:58 is not a valid time"}},
    // What only a damaged directory holds: a name twice (the second is
    // the fault, its file replaces the first's), a control byte in a
    // name (0x05 first stands for 0xE5 and is none), a directory entry
    // with a size, and clusters in use that no entry reaches.
    {"NameTwice",
     [](Fat12Volume& v) { std::memcpy(v.entry(1), "A       TXT", 11); },
     nullptr,
     nullptr,
     {"disk 1 A.TXT: an earlier entry of its directory has the same name"}},
    {"DirectoryNameTwice",
     [](Fat12Volume& v) {
       v.addDirectory("SUB", 100);
       v.addDirectory("SUB", 101);
     },
     nullptr,
     nullptr,
     {"disk 1 SUB: an earlier entry of its directory has the same name"}},
    {"NamesDifferingInPaddingOnly",
     [](Fat12Volume& v) { std::memcpy(v.entry(1), "A      TXT ", 11); },
     nullptr,
     nullptr,
     {}},
    {"ControlByteInTheNamesPadding",
     [](Fat12Volume& v) { v.entry(1)[2] = 0x1F; },
     nullptr,
     nullptr,
     {"disk 1 B.TXT: its name holds the control byte 0x1F"}},
    {"ControlByteInTheExtension",
     [](Fat12Volume& v) { v.entry(1)[10] = 0x01; },
     nullptr,
     nullptr,
     {"disk 1 B.TX\x01: its name holds the control byte 0x01"}},
    {"KanjiLeadByteStoredAs05",
     [](Fat12Volume& v) {
       v.entry(1)[0] = 0x05;
       v.entry(1)[1] = 0x8F;
     },
     nullptr,
     nullptr,
     {}},
    {"DirectoryWithASize",
     [](Fat12Volume& v) { setSize(v, v.addDirectory("SUB", 100), 1024); },
     nullptr,
     nullptr,
     {"disk 1 SUB: a directory with the size 1024 where it must be 0"}},
    {"ClusterInUseReachedByNoEntry",
     [](Fat12Volume& v) { v.setFat(388, 0xFFF); },
     nullptr,
     nullptr,
     {"disk 1: cluster 388 is marked in use, but no file or directory reaches it"}},
    {"DeletedFileStillInUse",
     [](Fat12Volume& v) { v.entry(1)[0] = 0xE5; },
     nullptr,
     nullptr,
     {"disk 1: 2 clusters are marked in use, but no file or directory reaches them (the first "
      "is cluster 5)"}},
    {"BadClusterIsNotLost", [](Fat12Volume& v) { v.setFat(300, 0xFF7); }, nullptr, nullptr, {}},
    // The sectors the volume is read from.
    {"AllocationTableMissing",
     nullptr,
     [](DiskLayout& d) {
       dropSector(d, SectorPlace{2, 1});
     },
     nullptr,
     {"disk 1: track 2 sector 1 (allocation table) is missing",
      "disk 1 A.TXT: chain ends after 1 of 3 clusters (cluster 2 is marked free); the file gets "
      "1024 of 3000 bytes",
      "disk 1 B.TXT: chain ends after 1 of 2 clusters (cluster 5 is marked free); the file gets "
      "1024 of 1500 bytes"}},
    {"AllocationTableShort",
     nullptr,
     [](DiskLayout& d) {
       shortenSector(d, SectorPlace{2, 1}, 600);
     },
     nullptr,
     {"disk 1: track 2 sector 1 (allocation table) is short: 600 of 1024 bytes"}},
    {"DirectorySectorMissing",
     nullptr,
     [](DiskLayout& d) {
       dropSector(d, SectorPlace{2, 3});
     },
     nullptr,
     {"disk 1: track 2 sector 3 (root directory) is missing"}},
    {"DirectorySectorShort",
     nullptr,
     [](DiskLayout& d) {
       shortenSector(d, SectorPlace{2, 3}, 512);
     },
     nullptr,
     {"disk 1: track 2 sector 3 (root directory) is short: 512 of 1024 bytes"}},
    {"DataSectorMissing",
     nullptr,
     [](DiskLayout& d) { dropSector(d, clusterPlace(3)); },
     nullptr,
     {"disk 1 A.TXT: track 2 sector 5 is missing"}},
    {"DataTrackMissing",
     nullptr,
     [](DiskLayout& d) { d.tracks.erase(3); },
     nullptr,
     {"disk 1 A.TXT: track 3 sector 1 is missing",
      "disk 1 B.TXT: track 3 sectors 2-3 are missing"}},
    // Missing sectors one after another in the volume's order are one
    // line: whole tracks by their numbers, else by the first and last
    // sector. C.DAT, 20 KiB in clusters 7 to 26: track 3 sectors 4 and 5,
    // tracks 4 to 6, track 7 sectors 1 to 3.
    {"DataTracksMissing",
     addLargeFile,
     [](DiskLayout& d) {
       for (int t : {4, 5, 6}) d.tracks.erase(t);
     },
     nullptr,
     {"disk 1 C.DAT: tracks 4-6 are missing"}},
    {"DataTrackMissingAlone",
     addLargeFile,
     [](DiskLayout& d) { d.tracks.erase(5); },
     nullptr,
     {"disk 1 C.DAT: track 5 is missing"}},
    {"DataSectorsMissingAcrossTracks",
     addLargeFile,
     [](DiskLayout& d) {
       dropSector(d, SectorPlace{3, 4});
       dropSector(d, SectorPlace{3, 5});
       for (int t : {4, 5}) d.tracks.erase(t);
       dropSector(d, SectorPlace{6, 1});
     },
     nullptr,
     {"disk 1 C.DAT: track 3 sector 4 to track 6 sector 1 are missing"}},
    {"DataSectorsMissingInOneTrack",
     addLargeFile,
     [](DiskLayout& d) {
       for (int r : {2, 3, 4}) dropSector(d, SectorPlace{5, r});
     },
     nullptr,
     {"disk 1 C.DAT: track 5 sectors 2-4 are missing"}},
    // A gap, another fault between, or another file keeps them apart.
    {"MissingSectorsApart",
     addLargeFile,
     [](DiskLayout& d) {
       dropSector(d, SectorPlace{4, 5});
       shortenSector(d, SectorPlace{5, 1}, 10);
       dropSector(d, SectorPlace{5, 2});
       dropSector(d, SectorPlace{5, 4});
       dropSector(d, SectorPlace{6, 1});
       dropSector(d, SectorPlace{6, 2});
     },
     nullptr,
     {"disk 1 C.DAT: track 4 sector 5 is missing",
      "disk 1 C.DAT: track 5 sector 1 is short: 10 of 1024 bytes",
      "disk 1 C.DAT: track 5 sector 2 is missing", "disk 1 C.DAT: track 5 sector 4 is missing",
      "disk 1 C.DAT: track 6 sectors 1-2 are missing"}},
    {"TableAndDirectoryTrackMissing",
     nullptr,
     [](DiskLayout& d) { d.tracks.erase(2); },
     nullptr,
     {"disk 1: track 2 sector 1 (allocation table) is missing",
      "disk 1: track 2 sectors 2-3 (root directory) are missing"}},
    {"DataSectorShort",
     nullptr,
     [](DiskLayout& d) { shortenSector(d, clusterPlace(5), 100); },
     nullptr,
     {"disk 1 B.TXT: track 3 sector 2 is short: 100 of 1024 bytes"}},
    {"DataSectorDuplicated",
     nullptr,
     [](DiskLayout& d) { duplicateSector(d, clusterPlace(4), patternBytes(1024, 9)); },
     nullptr,
     {"disk 1 A.TXT: track 3 sector 1 is recorded 2 times in its track; the first is read"}},
    {"DataCrcError",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(2), 0xB0); },
     nullptr,
     {"disk 1 A.TXT: track 2 sector 4 has a data CRC error"}},
    {"IdCrcError",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(3), 0xA0); },
     nullptr,
     {"disk 1 A.TXT: track 2 sector 5 has an ID CRC error"}},
    {"NoAddressMark",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(5), 0xE0); },
     nullptr,
     {"disk 1 B.TXT: track 3 sector 2 has no address mark"}},
    {"NoDataMark",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(6), 0xF0); },
     nullptr,
     {"disk 1 B.TXT: track 3 sector 3 has no data mark"}},
    {"OtherControllerStatus",
     nullptr,
     [](DiskLayout& d) { setSectorStatus(d, clusterPlace(6), 0x40); },
     nullptr,
     {"disk 1 B.TXT: track 3 sector 3 has the controller status 0x40"}},
    {"DeletedDataMark",
     nullptr,
     [](DiskLayout& d) { setDeletedMark(d, clusterPlace(4), 0x10); },
     nullptr,
     {"disk 1 A.TXT: track 3 sector 1 carries a deleted-data mark"}},
    {"ErrorInTableAndFile",
     nullptr,
     [](DiskLayout& d) {
       setSectorStatus(d, SectorPlace{2, 1}, 0xB0);
       setSectorStatus(d, SectorPlace{2, 2}, 0xA0);
       setSectorStatus(d, clusterPlace(4), 0xB0);
     },
     nullptr,
     {"disk 1: track 2 sector 1 (allocation table) has a data CRC error",
      "disk 1: track 2 sector 2 (root directory) has an ID CRC error",
      "disk 1 A.TXT: track 3 sector 1 has a data CRC error"}},
    // The container.
    {"TrackEntryOutsideTheDisk",
     nullptr,
     [](DiskLayout& d) { d.trackEntryField[70] = 0x7FFFFF00; },
     nullptr,
     {"disk 1: the track table entry of track 70 leads outside the disk"}},
    {"DiskAndTrackPastTheImageEnd",
     nullptr,
     [](DiskLayout& d) {
       d.diskSizeField = kDiskBytes + 100000;
       d.trackEntryField[90] = kDiskBytes + 50000;
     },
     nullptr,
     {"disk 1: the image ends 416688 bytes into the disk, whose header states 516688 bytes",
      "disk 1: the track table entry of track 90 leads past the end of the image"}},
    // Track table entries: a run of tracks of one fault is one line.
    {"TrackEntriesOutsideTheDisk",
     nullptr,
     [](DiskLayout& d) {
       for (int t : {60, 62, 63, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}) {
         d.trackEntryField[t] = 0x7FFFFF00;
       }
     },
     nullptr,
     {"disk 1: the track table entry of track 60 leads outside the disk",
      "disk 1: the track table entries of tracks 62-63 lead outside the disk",
      "disk 1: the track table entries of tracks 70-79 lead outside the disk"}},
    {"TrackEntriesOfTwoKinds",
     nullptr,
     [](DiskLayout& d) {
       d.diskSizeField = kDiskBytes + 100000;
       for (int t : {80, 81, 84}) d.trackEntryField[t] = 0x7FFFFF00;
       for (int t : {82, 83}) d.trackEntryField[t] = kDiskBytes + 50000;
     },
     nullptr,
     {"disk 1: the image ends 416688 bytes into the disk, whose header states 516688 bytes",
      "disk 1: the track table entries of tracks 80-81 lead outside the disk",
      "disk 1: the track table entries of tracks 82-83 lead past the end of the image",
      "disk 1: the track table entry of track 84 leads outside the disk"}},
    {"ImageCutAtATrack",
     nullptr,
     nullptr,
     [](Bytes& image) { cutImage(image, 688 + 60 * 5 * 1040); },
     {"disk 1: the image ends 312688 bytes into the disk, whose header states 416688 bytes",
      "disk 1: the track table entries of tracks 60-79 lead past the end of the image"}},
    {"ImageEndsInsideTheNextDisksHeader",
     nullptr,
     nullptr,
     [](Bytes& image) { image.insert(image.end(), 300, 0); },
     {"disk 2: the image ends 300 bytes into the disk's header of 688 bytes"}},
    {"ImageCutInsideTheDisk",
     nullptr,
     nullptr,
     [](Bytes& image) { cutImage(image, kDiskBytes - 500); },
     {"disk 1: the image ends 416188 bytes into the disk, whose header states 416688 bytes"}},
    // An empty file holds no disk: a plain run says nothing and ends with
    // status 0, a test calls it a fault.
    {"ImageWithoutDisk",
     nullptr,
     nullptr,
     [](Bytes& image) { image.clear(); },
     {"disk 1: the image holds no disk"}},
};

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

// The lines of a test are the listing's, which stay as -l prints them,
// with the fault lines after the entry they concern; nothing is written.
TEST_P(DamageTest, ReportsEachFaultOnce) {
  const DamageCase& c = GetParam();
  Bytes image = buildCase(c);
  ScratchDir cwd;
  cwd.write("image.d88", image);
  RunResult listed = runDimcut({"-l", "image.d88"}, cwd.path());
  RunResult tested = runDimcut({"-t", "image.d88"}, cwd.path());
  EXPECT_EQ(tested.err, "");
  EXPECT_EQ(tested.status, c.lines.empty() ? 0 : 2) << tested.out;

  std::vector<std::string> faults, listing;
  for (const std::string& line : linesOf(tested.out)) {
    (isFaultLine(line) ? faults : listing).push_back(line);
  }
  EXPECT_EQ(faults, c.lines) << tested.out;
  EXPECT_EQ(listing, linesOf(listed.out));
  EXPECT_EQ(cwd.files().size(), 1u) << "a test wrote files";

  // Each of an entry's lines follows its listing line, before the next.
  std::string current;
  for (const std::string& line : linesOf(tested.out)) {
    if (!isFaultLine(line)) {
      current = line.substr(0, line.find(' '));
      continue;
    }
    std::string about = line.substr(line.find_first_not_of("0123456789", 5));
    EXPECT_TRUE(about[0] == ':' || about.compare(0, current.size() + 2, " " + current + ":") == 0)
        << line << " does not follow its entry";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.name);
                         });

// Every status a D88 sector record can carry, on the first sector of A.TXT:
// the words of -t, the fault's name in JSON, and whether the file counts
// as damaged (the word an extraction on a terminal ends with). A deleted-data mark read
// without error is told of as the mark is; every error, and a value D88
// does not define, damages the file's bytes.
struct StatusCase {
  uint8_t status;
  const char* kind;   // the JSON fault name; null: no fault
  const char* words;  // after "track 2 sector 4 "
  bool damaged;
};

void PrintTo(const StatusCase& k, std::ostream* os) {
  *os << "0x" << std::hex << static_cast<int>(k.status);
}

class SectorStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SectorStatus, IsWordedNamedAndCountedAsTheFormatDefinesIt) {
  const StatusCase& k = GetParam();
  DamageCase c{"",
               nullptr,
               [&k](DiskLayout& d) { setSectorStatus(d, clusterPlace(2), k.status); },
               nullptr,
               {}};
  ScratchDir cwd;
  cwd.write("image.d88", buildCase(c));

  RunResult json = runDimcut({"-t", "--json", "image.d88"}, cwd.path());
  EXPECT_EQ(json.status, k.kind == nullptr ? 0 : 2) << json.out;
  nlohmann::json faults;
  for (nlohmann::json o : jsonLines(json.out)) {
    if (o.is_object() && o.value("path", "") == "A.TXT") faults = o["faults"];
  }
  ASSERT_TRUE(faults.is_array()) << json.out;
  if (k.kind == nullptr) {
    EXPECT_EQ(faults.size(), 0u) << faults.dump();
  } else {
    ASSERT_EQ(faults.size(), 1u) << faults.dump();
    EXPECT_EQ(faults[0]["kind"], k.kind);
    EXPECT_EQ(faults[0]["text"], std::string("track 2 sector 4 ") + k.words);
    EXPECT_EQ(faults[0]["track"], 2);
    EXPECT_EQ(faults[0]["sector"], 4);
  }

  // An extraction on a terminal ends with the count of damaged files.
  if (!testingNativeProcess() || testingWindowsHost()) return;
  ScratchDir out;
  RunResult shown = runInTerminal({cwd.file("image.d88")}, out.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_EQ(shown.out.find("1 file came out damaged") != std::string::npos, k.damaged) << shown.out;
}

INSTANTIATE_TEST_SUITE_P(
    D88, SectorStatus,
    ::testing::Values(StatusCase{0x00, nullptr, "", false},
                      StatusCase{0x10, "sector-deleted", "carries a deleted-data mark", false},
                      StatusCase{0xA0, "sector-status", "has an ID CRC error", true},
                      StatusCase{0xB0, "sector-status", "has a data CRC error", true},
                      StatusCase{0xE0, "sector-status", "has no address mark", true},
                      StatusCase{0xF0, "sector-status", "has no data mark", true},
                      StatusCase{0x40, "sector-status", "has the controller status 0x40", true}));

// The disk number counts from 1 in file order, as -D names the folders;
// -r names the path and reads the subdirectories' sectors, -D and -C
// change nothing, and patterns choose the entries that are examined.
TEST(DamageOptionsTest, DiskNumbersPathsAndPatterns) {
  Fat12Volume first = baseVolume();
  first.addSubdirectory(0, "DOCS", 100);
  first.addFileIn(100, "X", "TXT", patternBytes(2000, 3), {101, 102});
  DiskLayout firstDisk = first.toDisk();
  setSectorStatus(firstDisk, clusterPlace(102), 0xB0);
  setSectorStatus(firstDisk, clusterPlace(100), 0xA0);
  Fat12Volume second = baseVolume();
  DiskLayout secondDisk = second.toDisk();
  setSectorStatus(secondDisk, clusterPlace(6), 0xF0);
  ScratchDir cwd;
  cwd.write("image.d88", buildImage({firstDisk, secondDisk}));

  RunResult all = runDimcut({"-t", "-r", "-D", "-C", "missing", "image.d88"}, cwd.path());
  EXPECT_EQ(all.status, 2);
  EXPECT_EQ(all.err, "");
  std::vector<std::string> faults;
  for (const std::string& line : linesOf(all.out)) {
    if (isFaultLine(line)) faults.push_back(line);
  }
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "disk 1 DOCS: track 22 sector 2 (directory) has an ID CRC error",
                        "disk 1 DOCS/X.TXT: track 22 sector 4 has a data CRC error",
                        "disk 2 B.TXT: track 3 sector 3 has no data mark"}));
  EXPECT_EQ(cwd.files().size(), 1u);

  RunResult chosen = runDimcut({"-t", "-r", "image.d88", "A.TXT"}, cwd.path());
  EXPECT_EQ(chosen.status, 0) << chosen.out;
  RunResult missing = runDimcut({"-t", "image.d88", "B.TXT", "NONE.TXT"}, cwd.path());
  EXPECT_EQ(missing.status, 1) << "a failure to run outweighs the damage";
}

// Missing tracks under a file and an image cut short, on every layout:
// one line, and one JSON fault with the first and last track, for each
// run. BIG.DAT fills the data area from its first sector to the end of
// the fourth track after the one that sector lies in (t).
struct LayoutRun {
  const char* name;
  FatFormat (*format)();
  bool block;
};

class MissingTracks : public ::testing::TestWithParam<LayoutRun> {
 protected:
  void SetUp() override {
    const LayoutRun& k = GetParam();
    Fat12Volume v(k.format());
    if (k.block) v.writeParameterBlock();
    const FatFormat& f = v.format();
    first_ = v.placeOf(f.firstDataSector()).track;
    int sectors = (first_ + 5) * f.sectorsPerTrack - f.firstDataSector();
    ASSERT_EQ(sectors % f.sectorsPerCluster, 0) << "BIG.DAT ends inside a cluster";
    v.addFile("BIG", "DAT", patternBytes(static_cast<std::size_t>(sectors) * f.sectorSize, 4));
    disk_ = v.toDisk();
    spt_ = f.sectorsPerTrack;
    tracks_ = f.cylinders * f.heads;
    trackBytes_ = f.sectorsPerTrack * (16 + f.sectorSize);
  }
  // The test's fault lines and its JSON objects for `image`.
  std::pair<std::vector<std::string>, std::vector<nlohmann::json>> test(const Bytes& image) {
    ScratchDir cwd;
    cwd.write("image.d88", image);
    RunResult lines = runDimcut({"-t", "image.d88"}, cwd.path());
    EXPECT_EQ(lines.status, 2) << lines.out;
    std::vector<std::string> faults;
    for (const std::string& line : linesOf(lines.out)) {
      if (isFaultLine(line)) faults.push_back(line);
    }
    RunResult json = runDimcut({"-t", "--json", "image.d88"}, cwd.path());
    std::vector<nlohmann::json> objects;
    for (const std::string& line : linesOf(json.out))
      objects.push_back(nlohmann::json::parse(line));
    return {faults, objects};
  }
  static std::string range(int a, int b) { return std::to_string(a) + "-" + std::to_string(b); }

  int first_ = 0, spt_ = 0, tracks_ = 0, trackBytes_ = 0;
  DiskLayout disk_;
};

TEST_P(MissingTracks, DroppedTracksUnderAFile) {
  disk_.tracks.erase(first_ + 1);
  disk_.tracks.erase(first_ + 2);
  auto [lines, objects] = test(buildImage({disk_}));
  EXPECT_EQ(lines, std::vector<std::string>{"disk 1 BIG.DAT: tracks " +
                                            range(first_ + 1, first_ + 2) + " are missing"});
  ASSERT_EQ(objects.size(), 2u);
  nlohmann::json expected = {{{"kind", "sector-missing"},
                              {"text", "tracks " + range(first_ + 1, first_ + 2) + " are missing"},
                              {"track", first_ + 1},
                              {"sector", 1},
                              {"lastTrack", first_ + 2},
                              {"lastSector", spt_}}};
  EXPECT_EQ(objects[1]["faults"], expected);
}

TEST_P(MissingTracks, ImageCutAtATrack) {
  Bytes image = buildImage({disk_});
  int cut = first_ + 3;
  cutImage(image, static_cast<std::size_t>(688 + cut * trackBytes_));
  auto [lines, objects] = test(image);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("disk 1: the image ends ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "disk 1: the track table entries of tracks " + range(cut, tracks_ - 1) +
                          " lead past the end of the image");
  EXPECT_EQ(lines[2], "disk 1 BIG.DAT: tracks " + range(cut, first_ + 4) + " are missing");
  ASSERT_EQ(objects.size(), 2u);
  nlohmann::json tracks = objects[0]["faults"][1];
  EXPECT_EQ(tracks["kind"], "track-past-image-end");
  EXPECT_EQ(tracks["track"], cut);
  EXPECT_EQ(tracks["lastTrack"], tracks_ - 1);
  EXPECT_EQ(tracks.count("sector"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, MissingTracks,
    ::testing::Values(LayoutRun{"Fixed", FatFormat::fixedLayout, false},
                      LayoutRun{"TwoHD", FatFormat::twoHD, true},
                      LayoutRun{"TwoDD640", FatFormat::twoDD640, true},
                      LayoutRun{"TwoDD720", FatFormat::twoDD720, true},
                      LayoutRun{"HighDensity1440", FatFormat::highDensity1440, true},
                      LayoutRun{"DoubleSided320", FatFormat::doubleSided320, true},
                      LayoutRun{"DoubleSided360", FatFormat::doubleSided360, true}),
    [](const ::testing::TestParamInfo<LayoutRun>& info) { return std::string(info.param.name); });

// A disk size of 0 finds the same disk 64 times; each is one whose header
// states less than itself, and none of its tracks can be read.
TEST(DamageOptionsTest, DiskSmallerThanItsHeader) {
  DiskLayout disk = baseVolume().toDisk();
  disk.diskSizeField = 0;
  ScratchDir cwd;
  cwd.write("image.d88", buildImage({disk}));
  RunResult run = runDimcut({"-t", "image.d88"}, cwd.path());
  EXPECT_EQ(run.status, 2);
  std::vector<std::string> lines = linesOf(run.out);
  for (int d = 1; d <= 64; ++d) {
    std::string header = "disk " + std::to_string(d) +
                         ": the disk header states a size of 0 bytes, less than the 688 bytes of "
                         "the header";
    EXPECT_NE(std::find(lines.begin(), lines.end(), header), lines.end()) << header;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "disk 64: the track table entries of tracks 0-79 lead outside the disk"),
            lines.end())
      << run.out;
  // Four lines a disk: its header, all its tracks, its allocation table's
  // sector and its root directory's sectors; then the disks not read.
  EXPECT_EQ(lines.size(), 64u * 4u + 1u) << run.out;
}

// Disks past the 64th are not read: a test says that there are more, in
// the place of the disk after the last one read; 64 disks are no fault.
TEST(DamageOptionsTest, DisksPastTheSixtyFourthAreAFault) {
  std::vector<std::string> names;
  for (int i = 1; i <= 65; ++i) names.push_back("D" + std::to_string(i));
  ScratchDir cwd;
  cwd.write("65.d88", buildImageOfNamedDisks(names));
  names.pop_back();
  cwd.write("64.d88", buildImageOfNamedDisks(names));

  RunResult tested = runDimcut({"-t", "65.d88"}, cwd.path());
  EXPECT_EQ(tested.status, 2);
  std::vector<std::string> lines = linesOf(tested.out);
  ASSERT_EQ(lines.size(), 65u);
  EXPECT_EQ(lines.back(), "disk 65: the image holds more disks than the 64 read");
  EXPECT_EQ(runDimcut({"-t", "64.d88"}, cwd.path()).status, 0);

  RunResult json = runDimcut({"-t", "--json", "65.d88"}, cwd.path());
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(linesOf(json.out).back(),
            "{\"type\":\"image\",\"disks\":64,\"size\":" +
                std::to_string(readFile(cwd.file("65.d88")).size()) +
                ",\"faults\":[{\"kind\":\"more-disks-than-read\",\"text\":\"the image holds more "
                "disks than the 64 read\"}]}");

  // In a file or a pipe an extraction keeps its output and its status.
  ScratchDir out;
  RunResult plain = runDimcut({cwd.file("65.d88")}, out.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(linesOf(plain.out).size(), 64u);
}

// An extraction stays as it was, with status 0 on damage; -v adds the
// fault lines on standard error, after the listing line they concern.
TEST(DamageOptionsTest, ExtractionKeepsItsOutputAndVerboseAddsTheFaults) {
  DamageCase c{"",
               [](Fat12Volume& v) { v.setFat(3, 0); },
               [](DiskLayout& d) { setSectorStatus(d, clusterPlace(5), 0xB0); },
               nullptr,
               {}};
  Bytes image = buildCase(c);
  ExtractRun plain = extractImage(image);
  EXPECT_EQ(plain.run.status, 0);
  EXPECT_EQ(plain.run.err, "");

  ScratchDir cwd;
  ScratchDir in;
  in.write("image.d88", image);
  RunResult verbose = runDimcut({"-v", in.file("image.d88")}, cwd.path());
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out, plain.run.out);
  EXPECT_EQ(verbose.err,
            hostLines("disk 1: cluster 4 is marked in use, but no file or directory reaches it\n" +
                      std::string(kChainFree) + "\n" +
                      "disk 1 B.TXT: track 3 sector 2 has a data CRC error\n"
                      "dimcut: 2 files came out damaged; -t tells which\n"));
  EXPECT_EQ(cwd.files(), plain.files);
}

// --strict: a file written that came out damaged (here a data CRC error in
// the first sector of the data area, the file's first cluster) ends the run with
// status 2, in every layout and however the files come out: written,
// into -C and -D folders, sent with -p, or from one image among many. A
// failure still wins; a listing writes nothing, so it stays 0; a test
// gives 2 already. Without --strict damage is no failure of an extraction.
TEST(Strict, DamagedFileWrittenGivesStatusTwo) {
  const std::pair<const char*, FatFormat> layouts[] = {
      {"fixed", FatFormat::fixedLayout()},     {"2HD", FatFormat::twoHD()},
      {"2DD 720 KB", FatFormat::twoDD720()},   {"1.44 MB", FatFormat::highDensity1440()},
      {"320 KB", FatFormat::doubleSided320()}, {"360 KB", FatFormat::doubleSided360()}};
  struct Case {
    std::vector<std::string> options;
    int damaged, clean;  // the status for the damaged image, and for a clean one
  };
  const Case cases[] = {
      {{"--strict"}, 2, 0},
      {{"--strict", "-q", "-D", "-C", "out"}, 2, 0},
      {{"--strict", "-p"}, 2, 0},
      {{"--strict", "--images", "-q", "CLEAN"}, 2, 0},
      {{"--strict", "--images", "-q", "missing.d88"}, 1, 1},
      {{"--strict", "-l"}, 0, 0},
      {{"--strict", "-tq"}, 2, 0},
      {{"-q"}, 0, 0},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.first);
    const FatFormat& format = layout.second;
    Fat12Volume volume(format);
    if (layout.first != std::string("fixed")) volume.writeParameterBlock();
    volume.addFile("DATA", "BIN", patternBytes(3000, 4));
    DiskLayout clean = volume.toDisk();
    DiskLayout damaged = clean;
    int first = format.firstDataSector();
    setSectorStatus(damaged,
                    SectorPlace{first / format.sectorsPerTrack, first % format.sectorsPerTrack + 1},
                    0xB0);
    ScratchDir in;
    in.write("damaged.d88", buildImage({damaged}));
    in.write("clean.d88", buildImage({clean}));
    for (const Case& c : cases) {
      for (const char* image : {"damaged.d88", "clean.d88"}) {
        std::vector<std::string> args;
        for (const std::string& option : c.options) {
          args.push_back(option == "CLEAN" ? in.file("clean.d88") : option);
        }
        args.push_back(in.file(image));
        SCOPED_TRACE(args.front() + " " + args[1] + " " + image);
        ScratchDir cwd;
        std::filesystem::create_directory(cwd.file("out"));
        RunOptions options;
        options.output = StreamSetup::kFile;
        options.outputFile = cwd.file("stdout");
        RunResult r = runDimcut(args, cwd.path(), options);
        EXPECT_EQ(r.status, image == std::string("damaged.d88") ? c.damaged : c.clean) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
