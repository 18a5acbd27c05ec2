#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/DiskImage.h"
#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// A sector whose every byte names its track and sector number, so a test
// can tell where the bytes it got came from.
SectorRecord markedSector(int track, int r, int size = 1024, int n = 3) {
  SectorRecord s;
  s.c = static_cast<uint8_t>(track / 2);
  s.h = static_cast<uint8_t>(track % 2);
  s.r = static_cast<uint8_t>(r);
  s.n = static_cast<uint8_t>(n);
  s.data.assign(static_cast<std::size_t>(size), static_cast<uint8_t>(track * 8 + r));
  return s;
}

uint8_t mark(int track, int r) { return static_cast<uint8_t>(track * 8 + r); }

// A disk whose tracks 0 to 9 hold sectors 1 to 5 of 1024 bytes.
DiskLayout markedDisk(const std::string& name = "DISK") {
  DiskLayout d;
  d.name = name;
  d.mediaType = 0x10;
  for (int t = 0; t < 10; ++t) {
    for (int r = 1; r <= 5; ++r) d.tracks[t].sectors.push_back(markedSector(t, r));
  }
  return d;
}

class DiskImageTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the image file and opens it.
  bool openBytes(const Bytes& bytes) {
    dir_.write("image.d88", bytes);
    return image_.open(dir_.file("image.d88").c_str());
  }
  bool openDisks(const std::vector<DiskLayout>& disks) { return openBytes(buildImage(disks)); }
  void openAndSelect(const DiskLayout& disk) {
    ASSERT_TRUE(openDisks({disk}));
    ASSERT_TRUE(image_.selectDisk(0));
    image_.setSectorRange(1, 5);
  }

  ScratchDir dir_;
  DiskImage image_;
  unsigned char buffer_[8192];
};

TEST_F(DiskImageTest, NewReaderHasNoDisk) {
  EXPECT_EQ(image_.diskCount(), 0);
  EXPECT_EQ(image_.mediaType(), -1);
  EXPECT_STREQ(image_.diskName(), "");
  EXPECT_FALSE(image_.selectDisk(0));
  EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 0);
}

TEST_F(DiskImageTest, OpenFailsOnWhatCannotBeRead) {
  EXPECT_FALSE(image_.open((dir_.path() + "/missing.d88").c_str()));
  EXPECT_EQ(image_.diskCount(), 0);
  EXPECT_FALSE(image_.open(dir_.path().c_str()));  // a directory
  EXPECT_EQ(image_.diskCount(), 0);
  EXPECT_FALSE(image_.selectDisk(0));
}

TEST_F(DiskImageTest, FileWithoutWholeHeaderHasNoDisks) {
  for (std::size_t size : {0u, 687u}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(openBytes(Bytes(size, 0x55)));
    EXPECT_EQ(image_.diskCount(), 0);
    EXPECT_FALSE(image_.selectDisk(0));
  }
}

TEST_F(DiskImageTest, FollowsTheChainOfDiskSizes) {
  std::vector<DiskLayout> disks = {markedDisk("FIRST"), markedDisk("SECOND"), markedDisk("THIRD")};
  disks[1].mediaType = 0x30;
  ASSERT_TRUE(openDisks(disks));
  EXPECT_EQ(image_.diskCount(), 3);
  ASSERT_TRUE(image_.selectDisk(1));
  EXPECT_STREQ(image_.diskName(), "SECOND");
  EXPECT_EQ(image_.mediaType(), 0x30);
  image_.setSectorRange(1, 5);
  ASSERT_EQ(image_.readSector(3, 1, 1, 2, 3, buffer_, 1024), 1024);
  EXPECT_EQ(buffer_[0], mark(3, 2));
}

TEST_F(DiskImageTest, SecondHeaderCutShortIsNotADisk) {
  std::vector<DiskLayout> disks = {markedDisk(), markedDisk()};
  Bytes bytes = buildImage(disks);
  cutImage(bytes, static_cast<std::size_t>(diskStart(disks, 1)) + 687);
  ASSERT_TRUE(openBytes(bytes));
  EXPECT_EQ(image_.diskCount(), 1);
  EXPECT_FALSE(image_.selectDisk(1));
}

TEST_F(DiskImageTest, ScanStopsAtSixtyFourDisks) {
  DiskLayout zeroSize = markedDisk();
  zeroSize.diskSizeField = 0;  // every pass finds the same header again
  ASSERT_TRUE(openDisks({zeroSize}));
  EXPECT_EQ(image_.diskCount(), 64);

  std::vector<DiskLayout> seventy(70, DiskLayout{});
  ASSERT_TRUE(openDisks(seventy));
  EXPECT_EQ(image_.diskCount(), 64);
}

TEST_F(DiskImageTest, ScanEndsWhereTheNextOffsetIsNotAddressable) {
  // Sizes that would carry the next header past 2 GiB or before the start
  // of the file end the scan after the disk that states them.
  for (uint32_t size : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFD50u}) {
    SCOPED_TRACE(size);
    DiskLayout d = markedDisk();
    d.diskSizeField = size;
    ASSERT_TRUE(openDisks({d, markedDisk()}));
    EXPECT_EQ(image_.diskCount(), 1);
    // Its size is not a usable bound for the tracks, so nothing reads.
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 0);
  }
}

TEST_F(DiskImageTest, ScanEndsBeforeAnOffsetPastTwoGigabytes) {
  // A sparse file whose second disk lies just below 2 GiB and states a size
  // that would carry the next header past it.
  const long second = 0x7FFFFD00;
  Bytes first = buildImage({markedDisk()});
  setLe32(first, 28, static_cast<uint32_t>(second));
  Bytes last = buildImage({markedDisk("LAST")});
  std::FILE* f = std::fopen(dir_.file("big.d88").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(first.data(), 1, first.size(), f);
  ASSERT_EQ(std::fseek(f, second, SEEK_SET), 0);
  std::fwrite(last.data(), 1, last.size(), f);
  std::fclose(f);

  ASSERT_TRUE(image_.open(dir_.file("big.d88").c_str()));
  EXPECT_EQ(image_.diskCount(), 2);
  ASSERT_TRUE(image_.selectDisk(1));
  EXPECT_STREQ(image_.diskName(), "LAST");
  image_.setSectorRange(1, 5);
  // Its first track still lies below 2 GiB; its last one does not.
  EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 1024);
  EXPECT_EQ(image_.readSector(9, 4, 1, 1, 3, buffer_, 1024), 0);
  // Nor does its second, whose records follow the first's last sector.
  EXPECT_EQ(image_.readSector(0, 0, 0, 5, 3, buffer_, 1024), 1024);
  EXPECT_EQ(image_.readSector(1, 0, 1, 1, 3, buffer_, 1024), 0);
}

TEST_F(DiskImageTest, FailedSelectionLeavesNoDiskCurrent) {
  ASSERT_TRUE(openDisks({markedDisk("ONE")}));
  ASSERT_TRUE(image_.selectDisk(0));
  for (int index : {-1, 1}) {
    EXPECT_FALSE(image_.selectDisk(index));
    EXPECT_EQ(image_.mediaType(), -1);
    EXPECT_STREQ(image_.diskName(), "");
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 0);
  }
}

TEST_F(DiskImageTest, NameOfSixteenBytesIsTerminated) {
  ASSERT_TRUE(openDisks({markedDisk("ABCDEFGHIJKLMNOPQRST")}));
  ASSERT_TRUE(image_.selectDisk(0));
  EXPECT_STREQ(image_.diskName(), "ABCDEFGHIJKLMNOP");
}

TEST_F(DiskImageTest, OpenWithoutPathCloses) {
  ASSERT_TRUE(openDisks({markedDisk()}));
  ASSERT_TRUE(image_.selectDisk(0));
  EXPECT_TRUE(image_.open(nullptr));
  EXPECT_EQ(image_.diskCount(), 0);
  EXPECT_EQ(image_.mediaType(), -1);
  EXPECT_FALSE(image_.selectDisk(0));
  EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 0);
}

TEST_F(DiskImageTest, ReopeningForgetsTheOldImage) {
  ASSERT_TRUE(openDisks({markedDisk(), markedDisk(), markedDisk()}));
  ASSERT_TRUE(image_.selectDisk(2));
  dir_.write("other.d88", Bytes(100, 0));
  ASSERT_TRUE(image_.open(dir_.file("other.d88").c_str()));
  EXPECT_EQ(image_.diskCount(), 0);
  EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 0);
}

TEST_F(DiskImageTest, ReadSectorFindsSectorsByIdNotPosition) {
  DiskLayout d = markedDisk();
  std::swap(d.tracks[4].sectors[0], d.tracks[4].sectors[3]);  // R order 4 2 3 1 5
  openAndSelect(d);
  for (int r = 1; r <= 5; ++r) {
    std::memset(buffer_, 0, sizeof buffer_);
    ASSERT_EQ(image_.readSector(4, 2, 0, r, 3, buffer_, 1024), 1024) << r;
    EXPECT_EQ(buffer_[0], mark(4, r));
    EXPECT_EQ(buffer_[1023], mark(4, r));
  }
}

// Puts 1022 records without data ahead of track 3's sectors, every record
// stating the largest count, so sector 2 is the 1024th record of the walk
// and sector 3 the 1025th.
void manyRecordsAhead(DiskLayout& d) {
  std::vector<SectorRecord>& sectors = d.tracks[3].sectors;
  SectorRecord empty;
  empty.r = 0;
  sectors.insert(sectors.begin(), 1022, empty);
  for (SectorRecord& s : sectors) s.countField = 65535;
}

struct SectorCase {
  const char* what;
  void (*damage)(DiskLayout&);
  int track, c, h, r, n, length;
  int expected;
};

void PrintTo(const SectorCase& k, std::ostream* os) { *os << k.what; }

class ReadSectorCases : public DiskImageTest, public ::testing::WithParamInterface<SectorCase> {};

TEST_P(ReadSectorCases, GivesTheBytesStored) {
  const SectorCase& k = GetParam();
  DiskLayout d = markedDisk();
  if (k.damage != nullptr) k.damage(d);
  openAndSelect(d);
  std::memset(buffer_, 0xEE, sizeof buffer_);
  int got = image_.readSector(k.track, k.c, k.h, k.r, k.n, buffer_, k.length);
  EXPECT_EQ(got, k.expected);
  if (got > 0) {
    EXPECT_EQ(buffer_[got - 1], mark(k.track, k.r));
  }
  // Nothing past the bytes counted is touched.
  EXPECT_EQ(buffer_[got], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    DiskImage, ReadSectorCases,
    ::testing::Values(
        SectorCase{"whole sector", nullptr, 3, 1, 1, 5, 3, 1024, 1024},
        SectorCase{"length smaller than the sector", nullptr, 3, 1, 1, 2, 3, 100, 100},
        SectorCase{"one byte", nullptr, 3, 1, 1, 2, 3, 1, 1},
        SectorCase{"zero length", nullptr, 3, 1, 1, 2, 3, 0, 0},
        SectorCase{"negative length", nullptr, 3, 1, 1, 2, 3, -5, 0},
        SectorCase{"size code differs", nullptr, 3, 1, 1, 2, 2, 1024, 0},
        SectorCase{"cylinder differs", nullptr, 3, 2, 1, 2, 3, 1024, 0},
        SectorCase{"sector number absent", nullptr, 3, 1, 1, 6, 3, 1024, 0},
        SectorCase{"track index 164", nullptr, 164, 82, 0, 1, 3, 1024, 0},
        SectorCase{"track index -1", nullptr, -1, 0, 0, 1, 3, 1024, 0},
        SectorCase{"absent track", [](DiskLayout& d) { d.tracks.erase(3); }, 3, 1, 1, 1, 3, 1024,
                   0},
        SectorCase{"track entry beyond the disk",
                   [](DiskLayout& d) { d.trackEntryField[3] = 0x7FFFFFF0; }, 3, 1, 1, 1, 3, 1024,
                   0},
        SectorCase{"negative track entry", [](DiskLayout& d) { d.trackEntryField[3] = -16; }, 3, 1,
                   1, 1, 3, 1024, 0},
        SectorCase{"short sector", [](DiskLayout& d) { d.tracks[3].sectors[1].data.resize(512); },
                   3, 1, 1, 2, 3, 1024, 512},
        SectorCase{"sector count 0 ends the walk",
                   [](DiskLayout& d) { d.tracks[3].sectors[0].countField = 0; }, 3, 1, 1, 2, 3,
                   1024, 0},
        SectorCase{"count reached before the sector",
                   [](DiskLayout& d) { d.tracks[3].sectors[1].countField = 2; }, 3, 1, 1, 3, 3,
                   1024, 0},
        SectorCase{"count read afresh from every record",
                   [](DiskLayout& d) { d.tracks[3].sectors[0].countField = 1; }, 3, 1, 1, 3, 3,
                   1024, 0},
        SectorCase{"sector as the last record a walk looks at", manyRecordsAhead, 3, 1, 1, 2, 3,
                   1024, 1024},
        SectorCase{"sector past the last record a walk looks at", manyRecordsAhead, 3, 1, 1, 3, 3,
                   1024, 0}),
    [](const ::testing::TestParamInfo<SectorCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(DiskImageTest, FileEndingInsideSectorCountsOnlyBytesPresent) {
  std::vector<DiskLayout> disks = {markedDisk()};
  Bytes bytes = buildImage(disks);
  cutImage(bytes, bytes.size() - 1000);  // 24 bytes of the last sector remain
  ASSERT_TRUE(openBytes(bytes));
  ASSERT_TRUE(image_.selectDisk(0));
  std::memset(buffer_, 0xEE, sizeof buffer_);
  EXPECT_EQ(image_.readSector(9, 4, 1, 5, 3, buffer_, 1024), 24);
  EXPECT_EQ(buffer_[23], mark(9, 5));
  EXPECT_EQ(buffer_[24], 0xEE);
  EXPECT_EQ(image_.readSectors(9, 4, 1, 4, 3, buffer_, 2048), 1024);
}

TEST_F(DiskImageTest, ReadSectorsCarriesOnAcrossTracks) {
  openAndSelect(markedDisk());
  ASSERT_EQ(image_.readSectors(2, 1, 0, 4, 3, buffer_, 4 * 1024), 4 * 1024);
  EXPECT_EQ(buffer_[0], mark(2, 4));
  EXPECT_EQ(buffer_[1024], mark(2, 5));
  EXPECT_EQ(buffer_[2048], mark(3, 1));  // C 1, H 1
  EXPECT_EQ(buffer_[3072], mark(3, 2));

  // From head 1 the run goes on at head 0 of the next cylinder.
  ASSERT_EQ(image_.readSectors(3, 1, 1, 5, 3, buffer_, 2 * 1024), 2 * 1024);
  EXPECT_EQ(buffer_[0], mark(3, 5));
  EXPECT_EQ(buffer_[1024], mark(4, 1));
}

TEST_F(DiskImageTest, ReadSectorsLowersTheLastPiece) {
  openAndSelect(markedDisk());
  std::memset(buffer_, 0xEE, sizeof buffer_);
  ASSERT_EQ(image_.readSectors(2, 1, 0, 1, 3, buffer_, 1500), 1500);
  EXPECT_EQ(buffer_[1499], mark(2, 2));
  EXPECT_EQ(buffer_[1500], 0xEE);
}

TEST_F(DiskImageTest, ReadSectorsStopsAtAShortSector) {
  DiskLayout d = markedDisk();
  d.tracks[2].sectors[2].data.resize(512);  // sector 3
  openAndSelect(d);
  EXPECT_EQ(image_.readSectors(2, 1, 0, 1, 3, buffer_, 5 * 1024), 2 * 1024);
  EXPECT_EQ(buffer_[2048 + 511], mark(2, 3));  // the short sector's bytes are stored
}

TEST_F(DiskImageTest, ReadSectorsAboveLastSectorNeverChangesTrack) {
  DiskLayout d = markedDisk();
  d.tracks[2].sectors.push_back(markedSector(2, 7));
  openAndSelect(d);
  EXPECT_EQ(image_.readSectors(2, 1, 0, 7, 3, buffer_, 2048), 1024);  // no sector 8
}

TEST_F(DiskImageTest, ReadSectorsRejectsSizeCodesThatDoNotFit) {
  openAndSelect(markedDisk());
  for (int n : {24, 255, -1}) EXPECT_EQ(image_.readSectors(2, 1, 0, 1, n, buffer_, 1024), 0) << n;
}

TEST_F(DiskImageTest, ReadTrackIdsListsIdsInFileOrder) {
  DiskLayout d = markedDisk();
  d.tracks[5].sectors[0].r = 9;
  openAndSelect(d);
  ASSERT_EQ(image_.readTrackIds(5, buffer_, 64), 20);
  const unsigned char expected[] = {2, 1, 9, 3, 2, 1, 2, 3, 2, 1, 3, 3, 2, 1, 4, 3, 2, 1, 5, 3};
  EXPECT_EQ(std::memcmp(buffer_, expected, sizeof expected), 0);

  // Only whole IDs fit a length that is not a multiple of 4.
  std::memset(buffer_, 0xEE, sizeof buffer_);
  EXPECT_EQ(image_.readTrackIds(5, buffer_, 10), 8);
  EXPECT_EQ(buffer_[8], 0xEE);
  EXPECT_EQ(image_.readTrackIds(40, buffer_, 64), 0);  // absent track
}

TEST_F(DiskImageTest, ReadTrackIdsWithCountZeroReadsUntilTheBufferIsFull) {
  DiskLayout d = markedDisk();
  for (SectorRecord& s : d.tracks[5].sectors) s.countField = 0;
  openAndSelect(d);
  // Track 5's records are followed by track 6's in the file.
  EXPECT_EQ(image_.readTrackIds(5, buffer_, 7 * 4), 28);
  EXPECT_EQ(buffer_[20 + 2], 1);  // track 6, sector 1
}

TEST_F(DiskImageTest, ReadTrackIdsStopsAtTheRecordLimit) {
  DiskLayout d = markedDisk();
  manyRecordsAhead(d);
  for (SectorRecord& s : d.tracks[3].sectors) s.countField = 0;
  openAndSelect(d);
  EXPECT_EQ(image_.readTrackIds(3, buffer_, sizeof buffer_), kMaxTrackRecords * 4);
  EXPECT_EQ(buffer_[1023 * 4 + 2], 2);  // the last ID listed is sector 2's
}

// The records of a track with what a reader of sectors passes over: the
// controller's status, the deleted-data mark, the stated and the present
// data sizes; walked as readSector walks them.
TEST_F(DiskImageTest, ReadTrackRecordsDescribesEachRecord) {
  DiskLayout d = markedDisk();
  d.tracks[5].sectors[1].status = 0xA0;
  d.tracks[5].sectors[2].deleted = 0x10;
  d.tracks[5].sectors[3].data.resize(512);
  d.tracks[9].sectors[4].dataSizeField = 2000;  // more than the image holds
  openAndSelect(d);
  SectorRecordInfo records[8];
  ASSERT_EQ(image_.readTrackRecords(5, records, 8), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].id.c, 2);
    EXPECT_EQ(records[i].id.h, 1);
    EXPECT_EQ(records[i].id.r, i + 1);
    EXPECT_EQ(records[i].id.n, 3);
    EXPECT_EQ(records[i].status, i == 1 ? 0xA0 : 0);
    EXPECT_EQ(records[i].deleted, i == 2 ? 0x10 : 0);
    EXPECT_EQ(records[i].dataSize, i == 3 ? 512 : 1024);
    EXPECT_EQ(records[i].dataPresent, records[i].dataSize);
  }
  EXPECT_EQ(image_.readTrackRecords(5, records, 2), 2) << "no more than asked for";
  ASSERT_EQ(image_.readTrackRecords(9, records, 8), 5);
  EXPECT_EQ(records[4].dataSize, 2000);
  EXPECT_EQ(records[4].dataPresent, 1024) << "the image ends after 1024 of them";
  EXPECT_EQ(image_.readTrackRecords(40, records, 8), 0);  // absent track
}

TEST_F(DiskImageTest, ReadTrackRecordsEndsWhereReadSectorGivesUp) {
  DiskLayout d = markedDisk();
  for (SectorRecord& s : d.tracks[4].sectors) s.countField = 3;
  d.tracks[6].sectors[0].countField = 0;
  openAndSelect(d);
  SectorRecordInfo records[8];
  EXPECT_EQ(image_.readTrackRecords(4, records, 8), 3);
  EXPECT_EQ(image_.readSector(4, 2, 0, 4, 3, buffer_, 1024), 0);
  EXPECT_EQ(image_.readTrackRecords(6, records, 8), 0);
  EXPECT_EQ(image_.readSector(6, 3, 0, 1, 3, buffer_, 1024), 0);
}

// Where each track table entry leads, the tracks found, and the write
// protection of the header.
TEST_F(DiskImageTest, TrackPlacesAndHeaderFields) {
  DiskLayout d = markedDisk();
  d.writeProtect = 0x10;
  d.trackEntryField[20] = 0x7FFFFFF0;
  d.trackEntryField[21] = -5;
  d.diskSizeField = 100000000;
  d.trackEntryField[22] = 50000000;
  openAndSelect(d);
  EXPECT_TRUE(image_.writeProtected());
  EXPECT_EQ(image_.diskSize(), 100000000);
  EXPECT_EQ(image_.diskOffset(), 0);
  EXPECT_EQ(image_.trackPlace(0), TrackPlace::kInDisk);
  EXPECT_EQ(image_.trackPlace(10), TrackPlace::kAbsent);
  EXPECT_EQ(image_.trackPlace(20), TrackPlace::kOutsideDisk);
  EXPECT_EQ(image_.trackPlace(21), TrackPlace::kOutsideDisk);
  EXPECT_EQ(image_.trackPlace(22), TrackPlace::kPastImageEnd);
  EXPECT_EQ(image_.trackPlace(kMaxTracks), TrackPlace::kAbsent);
  EXPECT_EQ(image_.trackCount(), 10);
  EXPECT_EQ(image_.imageSize(), static_cast<int64_t>(buildImage({d}).size()));

  DiskLayout plain = markedDisk();
  openAndSelect(plain);
  EXPECT_FALSE(image_.writeProtected());
  image_.selectDisk(1);
  EXPECT_EQ(image_.trackPlace(0), TrackPlace::kAbsent) << "no disk is current";
}

// Two disks of 80 full tracks span many times what the reader holds in
// memory at once; sectors read in any order, backwards and across disks,
// must still be the bytes stored under their IDs.
TEST_F(DiskImageTest, EverySectorOfALargeImageReadsBackInAnyOrder) {
  std::vector<Fat12Volume> volumes(2);
  for (int d = 0; d < 2; ++d) {
    Bytes pattern = patternBytes(kVolBytes, static_cast<uint32_t>(d + 1));
    volumes[d].raw() = pattern;
  }
  ASSERT_TRUE(openDisks({volumes[0].toDisk("A"), volumes[1].toDisk("B")}));
  image_.setSectorRange(1, 5);
  for (int pass = 0; pass < 2; ++pass) {
    for (int d : {1, 0}) {
      ASSERT_TRUE(image_.selectDisk(d));
      for (int i = 0; i < kVolTracks * 5; ++i) {
        int s = pass == 0 ? kVolTracks * 5 - 1 - i : (i * 7) % (kVolTracks * 5);
        int t = s / 5, r = s % 5 + 1;
        ASSERT_EQ(image_.readSector(t, t / 2, t % 2, r, 3, buffer_, 1024), 1024) << d << " " << s;
        ASSERT_EQ(std::memcmp(buffer_, volumes[d].raw().data() + s * 1024, 1024), 0)
            << "disk " << d << " sector index " << s;
      }
    }
  }
  // A run over all tracks at once.
  std::vector<unsigned char> all(kVolBytes - 2 * 5 * 1024);
  ASSERT_TRUE(image_.selectDisk(1));
  ASSERT_EQ(image_.readSectors(2, 1, 0, 1, 3, all.data(), static_cast<int>(all.size())),
            static_cast<int>(all.size()));
  EXPECT_EQ(std::memcmp(all.data(), volumes[1].raw().data() + 10 * 1024, all.size()), 0);
}

// The file ends inside the last sector of a disk far from the file's start:
// that sector keeps giving only its bytes present, also after reads
// elsewhere in the file.
TEST_F(DiskImageTest, ShortLastSectorOfALargeImageStaysShort) {
  std::vector<DiskLayout> disks = {Fat12Volume().toDisk(), markedDisk()};
  Bytes bytes = buildImage(disks);
  cutImage(bytes, bytes.size() - 1000);
  ASSERT_TRUE(openBytes(bytes));
  ASSERT_TRUE(image_.selectDisk(1));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(image_.readSector(9, 4, 1, 5, 3, buffer_, 1024), 24);
    EXPECT_EQ(buffer_[23], mark(9, 5));
    EXPECT_EQ(image_.readSector(9, 4, 1, 4, 3, buffer_, 1024), 1024);
    EXPECT_EQ(image_.readSector(0, 0, 0, 1, 3, buffer_, 1024), 1024);
    EXPECT_EQ(image_.readSector(9, 4, 1, 6, 3, buffer_, 1024), 0);  // no such sector
    ASSERT_TRUE(image_.selectDisk(0));
    EXPECT_EQ(image_.readSector(79, 39, 1, 5, 3, buffer_, 1024), 1024);
    ASSERT_TRUE(image_.selectDisk(1));
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut

namespace dimcut {
namespace testing {
namespace {

// An image held in memory reads exactly as the same bytes in a file: the
// disks found, their headers and every sector, whole, cut short or absent.
TEST(DiskImageInMemory, ReadsAsTheSameBytesInAFile) {
  std::vector<DiskLayout> two = {markedDisk("A"), Fat12Volume().toDisk("B")};
  Bytes cut = buildImage(two);
  cutImage(cut, cut.size() - 1500);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {{"two disks", buildImage(two)},
                        {"cut inside the last sector", cut},
                        {"shorter than a header", Bytes(100, 0x20)},
                        {"empty", Bytes()}};
  ScratchDir dir;
  unsigned char fromFile[1024];
  unsigned char fromMemory[1024];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dir.write("image.d88", k.bytes);
    DiskImage file;
    DiskImage memory;
    ASSERT_TRUE(file.open(dir.file("image.d88").c_str()));
    ASSERT_TRUE(memory.openBytes(k.bytes.data(), static_cast<int64_t>(k.bytes.size())));
    ASSERT_EQ(memory.diskCount(), file.diskCount());
    for (int d = 0; d < file.diskCount(); ++d) {
      ASSERT_EQ(memory.selectDisk(d), file.selectDisk(d));
      EXPECT_STREQ(memory.diskName(), file.diskName());
      EXPECT_EQ(memory.mediaType(), file.mediaType());
      for (int t = 0; t < kVolTracks; ++t) {
        for (int r = 1; r <= 5; ++r) {
          std::memset(fromFile, 0, sizeof fromFile);
          std::memset(fromMemory, 0, sizeof fromMemory);
          int got = file.readSector(t, t / 2, t % 2, r, 3, fromFile, 1024);
          ASSERT_EQ(memory.readSector(t, t / 2, t % 2, r, 3, fromMemory, 1024), got) << t << r;
          ASSERT_EQ(std::memcmp(fromFile, fromMemory, 1024), 0) << t << r;
        }
      }
    }
    EXPECT_FALSE(memory.readFailed());
  }
  DiskImage none;
  EXPECT_FALSE(none.openBytes(nullptr, 10));
  EXPECT_FALSE(none.openBytes(cut.data(), -1));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
