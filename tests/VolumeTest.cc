/*
 * Checks how a volume is read from a disk image: packed 12-bit entries must unpack correctly, and
 * sectors must land at fixed offsets in the table, directory and data buffers. The load tests fill
 * sectors with a byte computed from track and sector number, build an image, load it through
 * DiskImage into a Volume and compare bytes at computed offsets. Several tests first remove
 * tracks, shorten sectors or add extra ones; absent bytes must then read as zero while everything
 * else keeps its place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "volume/Geometry.h"
#include "volume/Volume.h"

namespace dimcut {
namespace testing {
namespace {

struct UnpackCase {
  uint8_t b0, b1, b2;
  unsigned even, odd;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UnpackCase.
void PrintTo(const UnpackCase& k, std::ostream* os) { *os << std::hex << k.even << "/" << k.odd; }

class ClusterTableUnpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(ClusterTableUnpack, SplitsThreeBytesIntoTwoEntries) {
  const UnpackCase& k = GetParam();
  unsigned char sector[1024] = {};
  // The same triple at the start and at the last pair the table uses.
  for (int at : {0, 3 * 194}) {
    // Three bytes hold two entries, so offset 3 * 194 = 582 belongs to entries 388 and 389, and
    // bytes 582 to 584 are the last ones read.
    sector[at] = k.b0;
    sector[at + 1] = k.b1;
    sector[at + 2] = k.b2;
  }
  sector[585] = 0xFF;  // beyond the table: never used
  ClusterTable table;
  table.unpack(sector, VolumeLayout::fixed());
  EXPECT_EQ(table.entry(0), k.even);
  EXPECT_EQ(table.entry(1), k.odd);
  EXPECT_EQ(table.entry(388), k.even);
  EXPECT_EQ(table.entry(389), k.odd);
}

// The even entry takes b0 and the low half of b1, the odd one the high half of b1 and b2: 0x34
// 0x12 0xAB gives 0x234 and 0xAB1.
INSTANTIATE_TEST_SUITE_P(Volume, ClusterTableUnpack,
                         ::testing::Values(UnpackCase{0x03, 0x40, 0x00, 0x003, 0x004},
                                           UnpackCase{0xFF, 0xFF, 0xFF, 0xFFF, 0xFFF},
                                           UnpackCase{0x34, 0x12, 0xAB, 0x234, 0xAB1}));

// A disk whose every data-area sector is filled with a byte naming its
// track and sector, so the loaded buffers show where each byte came from.
DiskLayout markedVolumeDisk() {
  DiskLayout d = Fat12Volume().toDisk();
  for (auto& [t, track] : d.tracks) {
    for (SectorRecord& s : track.sectors) {
      std::memset(s.data.data(), t * 8 + s.r, s.data.size());
    }
  }
  return d;
}

// The cast keeps the low byte, as memset does when filling: track 79, sector 5 gives 637, stored
// as 125. Marks repeat every 32 tracks, but for sectors 1 to 5 they are never 0, so a zero always
// means that nothing was loaded there.
uint8_t mark(int track, int r) { return static_cast<uint8_t>(track * 8 + r); }
// Offset in the data buffer, which starts at track 2, sector 1, with five 1024-byte sectors to a
// track: track 41, sector 3 is sector 197, at byte 201728.
std::size_t place(int track, int r) {
  return static_cast<std::size_t>(((track - 2) * 5 + r - 1) * 1024);
}

class VolumeLoadTest : public ::testing::Test {
 protected:
  // Loads every disk of `disks` in turn, as the driver does.
  void loadAll(const std::vector<DiskLayout>& disks) {
    dir_.write("image.d88", buildImage(disks));
    ASSERT_TRUE(image_.open(dir_.file("image.d88").c_str()));
    for (int i = 0; i < image_.diskCount(); ++i) {
      // The same Volume takes each disk in turn, so afterwards it holds the last one, and image_
      // still has that disk selected.
      image_.selectDisk(i);
      EXPECT_TRUE(volume_->load(image_));
    }
  }

  ScratchDir dir_;
  DiskImage image_;
  std::unique_ptr<Volume> volume_ = std::make_unique<Volume>();
};

TEST_F(VolumeLoadTest, LoadsTableDirectoryAndDataArea) {
  loadAll({markedVolumeDisk()});
  EXPECT_EQ(volume_->tableSector[0], mark(2, 1));
  EXPECT_EQ(volume_->directory[0], mark(2, 2));
  EXPECT_EQ(volume_->directory[2047], mark(2, 3));
  EXPECT_EQ(volume_->data[place(2, 4)], mark(2, 4));
  EXPECT_EQ(volume_->data[place(41, 3)], mark(41, 3));
  EXPECT_EQ(volume_->data[kDataAreaBytes - 1], mark(79, 5));
  // Every byte of the table sector is 0x11, so entry 0 must be 0x111.
  unsigned m = mark(2, 1);
  EXPECT_EQ(volume_->clusters.entry(0), m | ((m & 0x0F) << 8));
}

TEST_F(VolumeLoadTest, MissingTrackReadsAsZero) {
  DiskLayout d = markedVolumeDisk();
  d.tracks.erase(40);
  loadAll({d});
  EXPECT_EQ(volume_->data[place(40, 1)], 0);
  EXPECT_EQ(volume_->data[place(40, 5) + 1023], 0);
  EXPECT_EQ(volume_->data[place(41, 1)], mark(41, 1));
}

TEST_F(VolumeLoadTest, ShortSectorDoesNotCostTheRestOfItsTrack) {
  DiskLayout d = markedVolumeDisk();
  d.tracks[10].sector(2)->data.resize(512);
  loadAll({d});
  EXPECT_EQ(volume_->data[place(10, 1)], mark(10, 1));
  EXPECT_EQ(volume_->data[place(10, 2) + 511], mark(10, 2));
  EXPECT_EQ(volume_->data[place(10, 2) + 512], 0);
  for (int r = 3; r <= 5; ++r) EXPECT_EQ(volume_->data[place(10, r)], mark(10, r)) << r;
}

TEST_F(VolumeLoadTest, ShortFirstDirectorySectorKeepsTheSecond) {
  DiskLayout d = markedVolumeDisk();
  d.tracks[2].sector(2)->data.resize(100);
  loadAll({d});
  EXPECT_EQ(volume_->directory[99], mark(2, 2));
  EXPECT_EQ(volume_->directory[100], 0);
  // The second sector stays at offset 1024 and must not move up to close the gap after byte 99.
  EXPECT_EQ(volume_->directory[1024], mark(2, 3));
}

TEST_F(VolumeLoadTest, NothingOfAnEarlierDiskShowsInALaterOne) {
  DiskLayout second = markedVolumeDisk();
  second.tracks.erase(2);
  second.tracks.erase(40);
  loadAll({markedVolumeDisk(), second});
  EXPECT_EQ(volume_->tableSector[0], 0);
  EXPECT_EQ(volume_->directory[0], 0);
  EXPECT_EQ(volume_->data[place(40, 3)], 0);
  EXPECT_EQ(volume_->data[place(41, 3)], mark(41, 3));
  EXPECT_EQ(volume_->clusters.entry(0), 0u);
}

TEST_F(VolumeLoadTest, OnlySectorsOneToFiveAreLoaded) {
  DiskLayout d = markedVolumeDisk();
  SectorRecord extra = d.tracks[20].sectors[0];
  extra.r = 6;
  std::memset(extra.data.data(), 0x99, extra.data.size());
  // Placed first, the extra sector sets list position against sector number: a loader going by
  // position would put 0x99 where sector 1 belongs.
  d.tracks[20].sectors.insert(d.tracks[20].sectors.begin(), extra);
  loadAll({d});
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(volume_->data[place(20, r)], mark(20, r)) << r;
  // By the offset formula a sector 6 of track 20 would fall exactly here, at the start of track
  // 21.
  EXPECT_EQ(volume_->data[place(21, 1)], mark(21, 1));
}

// Sectors the volume does not use change nothing, wherever they lie: a
// formatted track 80, a sector 6 after a short sector 3 of track 79 and a
// sector 0 before a short sector 1 (a short sector makes the reader fetch
// the rest of its track sector by sector). The volume loads as it does
// without them, and the marked areas around it stay as they are.
TEST_F(VolumeLoadTest, SectorsTheVolumeDoesNotUseChangeNothing) {
  // The marked areas share one object with the volume, so a write running past either end of it
  // changes a 0x5A byte.
  struct Guarded {
    unsigned char before[kTrackBytes];
    Volume volume;
    unsigned char after[kTrackBytes];
  };
  const struct {
    const char* what;
    int shortTrack, shortSector;  // -1: none
    int extraTrack;
    std::vector<int> extraSectors;
  } kCases[] = {
      {"track 80", -1, 0, 80, {1, 2, 3, 4, 5}},
      {"sector 6 of track 79", 79, 3, 79, {6}},
      {"sector 0 of track 40", 40, 1, 40, {0}},
  };
  auto guarded = std::make_unique<Guarded>();
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    DiskLayout plain = markedVolumeDisk();
    if (k.shortTrack >= 0) plain.tracks[k.shortTrack].sector(k.shortSector)->data.resize(1000);
    // Copied after the shortening, so both disks have the same short sector and differ only in the
    // added ones.
    DiskLayout extra = plain;
    for (int r : k.extraSectors) {
      SectorRecord s = plain.tracks[0].sectors[0];
      // Track numbers count both sides: 79 is cylinder 39, head 1.
      s.c = static_cast<uint8_t>(k.extraTrack / 2);
      s.h = static_cast<uint8_t>(k.extraTrack % 2);
      s.r = static_cast<uint8_t>(r);
      s.data.assign(1024, 0xA5);
      extra.tracks[k.extraTrack].sectors.push_back(s);
    }
    std::memset(guarded->before, 0x5A, sizeof guarded->before);
    std::memset(guarded->after, 0x5A, sizeof guarded->after);
    loadAll({extra});
    // This must come before the next loadAll, which rewrites the image file and reopens image_ on
    // the plain disk; volume_ then holds the reference for the comparisons below.
    EXPECT_TRUE(guarded->volume.load(image_));
    loadAll({plain});
    EXPECT_EQ(Bytes(guarded->before, guarded->before + kTrackBytes), Bytes(kTrackBytes, 0x5A));
    EXPECT_EQ(Bytes(guarded->after, guarded->after + kTrackBytes), Bytes(kTrackBytes, 0x5A));
    EXPECT_EQ(std::memcmp(guarded->volume.tableSector, volume_->tableSector, kSectorSize), 0);
    EXPECT_EQ(std::memcmp(guarded->volume.directory, volume_->directory, kDirectoryBytes), 0);
    EXPECT_EQ(std::memcmp(guarded->volume.data, volume_->data, kDataAreaBytes), 0);
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
