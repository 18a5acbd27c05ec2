// Which layout a disk's volume has, and loading it: what a parameter block
// or a media byte must hold to be taken, how the tracks decide the fixed
// layout, and the volume in memory for layouts other than the fixed one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image/DiskImage.h"
#include "testkit/ImageBuilder.h"
#include "volume/LayoutFinder.h"
#include "volume/Volume.h"
#include "volume/VolumeLayout.h"

namespace dimcut {
namespace testing {
namespace {

// The block's numbers are little-endian, low byte first: 1232 is 0x04D0 and is stored as D0 04.
// Bits above the sixteenth are dropped, so the 32-bit total can only have its low half set through
// this.
void put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The first sector of a volume of `format`, holding its parameter block.
Bytes blockOf(const FatFormat& format) {
  // The volume is gone once this returns, so the sector is handed out as a copy. That also lets
  // each case patch its own bytes without touching another's.
  Fat12Volume v(format);
  v.writeParameterBlock();
  return Bytes(v.raw().begin(), v.raw().begin() + format.sectorSize);
}

// Because the tracks come from the same format as the block, a patched block disagrees with its
// disk only in the bytes the case changed. A size code stands for 128 << code bytes, so code 3 is
// 1024.
TrackShape shapeOf(const FatFormat& format) {
  TrackShape shape;
  shape.sizeCode = format.sizeCode();
  shape.sectors = format.sectorsPerTrack;
  return shape;
}

// The block is built from `format` and then patched, while the tracks and the expected layout keep
// following the unpatched format. A case that is to be taken may therefore patch only what leaves
// the layout the same, such as moving the total to its other field; a different layout has to come
// from `format` itself.
struct BlockCase {
  const char* what;
  FatFormat format;
  std::function<void(uint8_t*)> change;  // of the block
  // May be more than the volume needs, as with 82 for the 80 cylinders of the 720 KB volume, but
  // too few makes the total the field that does not fit.
  int diskCylinders;
  BlockFault fault;  // kNone: taken
  uint32_t value;    // of the field that does not fit; where taken, the clusters
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BlockCase. Without it a failing case would print as raw bytes.
void PrintTo(const BlockCase& k, std::ostream* os) { *os << k.what; }

class ParameterBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ParameterBlock, IsTakenOnlyWhereEveryFieldFitsTheDisk) {
  const BlockCase& k = GetParam();
  Bytes block = blockOf(k.format);
  // Cases that use the block as built pass nullptr, and calling an empty std::function would
  // throw.
  if (k.change) k.change(block.data());
  VolumeLayout l =
      VolumeLayout::fromParameterBlock(block.data(), shapeOf(k.format), k.diskCylinders);
  // A refusal has to name the field at fault and the value read from it: 3 sectors a cluster gives
  // kSectorsPerCluster and 3. The return keeps the geometry checks below for layouts that were
  // taken.
  if (k.fault != BlockFault::kNone) {
    EXPECT_FALSE(l.readable());
    EXPECT_EQ(static_cast<int>(l.evidence.block), static_cast<int>(k.fault));
    EXPECT_EQ(l.evidence.blockValue, k.value);
    return;
  }
  ASSERT_TRUE(l.readable()) << static_cast<int>(l.evidence.block) << " " << l.evidence.blockValue;
  EXPECT_EQ(l.source, LayoutSource::kParameterBlock);
  EXPECT_EQ(l.sectorSize, k.format.sectorSize);
  EXPECT_EQ(l.sectorsPerTrack, k.format.sectorsPerTrack);
  EXPECT_EQ(l.heads, k.format.heads);
  EXPECT_EQ(l.cylinders, k.format.cylinders);
  // Worked for 2HD: 1 reserved sector and 2 tables of 2 put the root at sector 5, its 192 entries
  // of 32 bytes fill 6 sectors of 1024, and the data starts at 11. The total of 1232 less 11
  // leaves 1221 clusters.
  EXPECT_EQ(l.firstRootSector(), k.format.firstRootSector());
  EXPECT_EQ(l.firstDataSector(), k.format.firstDataSector());
  EXPECT_EQ(static_cast<uint32_t>(l.clusterCount), k.value);
  // Cluster numbers start at 2, so the last is the count plus one: 1222 for the 1221 clusters of
  // 2HD.
  EXPECT_EQ(l.lastCluster(), k.format.lastCluster());
}

// Changing the format rather than the block's byte keeps the expected sums in step. With 32
// sectors a cluster, the 1221 data sectors of 2HD give 38 clusters, and the 5 sectors left over
// belong to none.
FatFormat withClusterSize(FatFormat f, int sectorsPerCluster) {
  f.sectorsPerCluster = sectorsPerCluster;
  return f;
}

// The zeroed block shows the order of the checks: many fields are wrong, and the sector size is
// the one reported. Some limits in numbers: 100 root entries take 3200 bytes, no whole number of
// 1024-byte sectors; 76 cylinders of 2 heads and 8 sectors hold 1216 sectors, short of 1232; a
// total of 11 ends just where the data would start. A table of one 1024-byte sector holds 682
// entries of 12 bits, far fewer than the clusters need.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ParameterBlock,
    ::testing::Values(
        BlockCase{"2HD", FatFormat::twoHD(), nullptr, 77, BlockFault::kNone, 1221},
        BlockCase{"2DD 640 KB", FatFormat::twoDD640(), nullptr, 80, BlockFault::kNone, 634},
        BlockCase{"2DD 720 KB", FatFormat::twoDD720(), nullptr, 82, BlockFault::kNone, 713},
        BlockCase{"1.44 MB", FatFormat::highDensity1440(), nullptr, 80, BlockFault::kNone, 2847},
        BlockCase{"4,084 clusters", FatFormat::largestTable(), nullptr, 44, BlockFault::kNone,
                  4084},
        BlockCase{"total in the 32-bit field", FatFormat::twoHD(),
                  [](uint8_t* b) {
                    // A 16-bit total of zero refers the reader to the 32-bit field at offset 32.
                    // Both writes are needed, since a total left at offset 19 would be used and
                    // the case would prove nothing about the other field.
                    put16(b + 19, 0);
                    put16(b + 32, 1232);
                  },
                  77, BlockFault::kNone, 1221},
        BlockCase{"media byte 0xF0", FatFormat::twoHD(), [](uint8_t* b) { b[21] = 0xF0; }, 77,
                  BlockFault::kNone, 1221},
        BlockCase{"clusters of 32 KiB", withClusterSize(FatFormat::twoHD(), 32), nullptr, 77,
                  BlockFault::kNone, 38},
        BlockCase{"512 bytes a sector on 1024-byte tracks", FatFormat::twoHD(),
                  [](uint8_t* b) { put16(b + 11, 512); }, 77, BlockFault::kBytesPerSector, 512},
        BlockCase{"no block at all", FatFormat::twoHD(), [](uint8_t* b) { std::memset(b, 0, 64); },
                  77, BlockFault::kBytesPerSector, 0},
        BlockCase{"3 sectors a cluster", FatFormat::twoHD(), [](uint8_t* b) { b[13] = 3; }, 77,
                  BlockFault::kSectorsPerCluster, 3},
        BlockCase{"0 sectors a cluster", FatFormat::twoHD(), [](uint8_t* b) { b[13] = 0; }, 77,
                  BlockFault::kSectorsPerCluster, 0},
        BlockCase{"clusters of 64 KiB", FatFormat::twoHD(), [](uint8_t* b) { b[13] = 64; }, 77,
                  BlockFault::kSectorsPerCluster, 64},
        BlockCase{"no reserved sector", FatFormat::twoHD(), [](uint8_t* b) { put16(b + 14, 0); },
                  77, BlockFault::kReservedSectors, 0},
        BlockCase{"no table", FatFormat::twoHD(), [](uint8_t* b) { b[16] = 0; }, 77,
                  BlockFault::kTableCount, 0},
        BlockCase{"three tables", FatFormat::twoHD(), [](uint8_t* b) { b[16] = 3; }, 77,
                  BlockFault::kTableCount, 3},
        BlockCase{"no root entry", FatFormat::twoHD(), [](uint8_t* b) { put16(b + 17, 0); }, 77,
                  BlockFault::kRootEntries, 0},
        BlockCase{"root entries filling part of a sector", FatFormat::twoHD(),
                  [](uint8_t* b) { put16(b + 17, 100); }, 77, BlockFault::kRootEntries, 100},
        BlockCase{"media byte 0xF5", FatFormat::twoHD(), [](uint8_t* b) { b[21] = 0xF5; }, 77,
                  BlockFault::kMediaByte, 0xF5},
        BlockCase{"9 sectors a track on 8-sector tracks", FatFormat::twoHD(),
                  [](uint8_t* b) { put16(b + 24, 9); }, 77, BlockFault::kSectorsPerTrack, 9},
        BlockCase{"no head", FatFormat::twoHD(), [](uint8_t* b) { put16(b + 26, 0); }, 77,
                  BlockFault::kHeads, 0},
        BlockCase{"three heads", FatFormat::twoHD(), [](uint8_t* b) { put16(b + 26, 3); }, 77,
                  BlockFault::kHeads, 3},
        BlockCase{"more sectors than the disk's cylinders hold", FatFormat::twoHD(), nullptr, 76,
                  BlockFault::kTotalSectors, 1232},
        BlockCase{"no sector for a cluster", FatFormat::twoHD(),
                  [](uint8_t* b) { put16(b + 19, 11); }, 77, BlockFault::kTotalSectors, 11},
        BlockCase{"no total at all", FatFormat::twoHD(), [](uint8_t* b) { put16(b + 19, 0); }, 77,
                  BlockFault::kTotalSectors, 0},
        BlockCase{"4,085 clusters", FatFormat::largestTable(),
                  [](uint8_t* b) { put16(b + 19, 1 + 48 + 28 + kMaxClusters + 1); }, 44,
                  BlockFault::kClusterCount, 4085},
        BlockCase{"a table too short for its clusters", FatFormat::twoHD(),
                  [](uint8_t* b) { put16(b + 22, 1); }, 77, BlockFault::kTableSectors, 1}));

struct MediaCase {
  const char* what;
  // The first three bytes of the table hold its first two 12-bit entries. FE FF FF unpacks to
  // 0xFFE, whose low byte is the media byte, and 0xFFF.
  uint8_t start[3];
  // Size code first, then sectors: {3, 8} is a track of eight 1024-byte sectors, {2, 9} one of
  // nine 512-byte sectors.
  TrackShape tracks;
  int diskCylinders;
  int totalSectors;  // 0: no layout
  int rootEntries;
  int clusters;
};

void PrintTo(const MediaCase& k, std::ostream* os) { *os << k.what; }

class MediaByte : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaByte, NamesOnlyTheLayoutsDefinedWithoutABlock) {
  const MediaCase& k = GetParam();
  VolumeLayout l = VolumeLayout::fromMediaByte(k.start, k.tracks, k.diskCylinders);
  if (k.totalSectors == 0) {
    EXPECT_FALSE(l.readable());
    // The three bytes are kept as one number with the first byte lowest, so FE FF 00 is expected
    // as 0x00FFFE.
    EXPECT_EQ(l.evidence.tableStart, k.start[0] | (k.start[1] << 8) | (k.start[2] << 16));
    return;
  }
  ASSERT_TRUE(l.readable());
  EXPECT_EQ(l.source, LayoutSource::kMediaByte);
  EXPECT_EQ(l.totalSectors, k.totalSectors);
  EXPECT_EQ(l.rootEntries, k.rootEntries);
  // For 320 KB, 1 reserved sector, 2 tables of 1 sector and 7 root sectors leave 630 of 640, which
  // is 315 clusters of two sectors.
  EXPECT_EQ(l.clusterCount, k.clusters);
  EXPECT_EQ(l.tableCount, 2);
  EXPECT_EQ(l.reservedSectors, 1);
}

// A media byte counts only together with the track shape: 0xFE is taken on {3, 8} and refused on
// {2, 8} and {3, 9}. The size of the volume comes from the layout and not from the disk, so 82
// cylinders still give 1232 sectors, while 76 are too few for it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MediaByte,
    ::testing::Values(
        MediaCase{"2HD", {0xFE, 0xFF, 0xFF}, {3, 8}, 77, 1232, 192, 1221},
        MediaCase{"2HD on a disk of 82 cylinders", {0xFE, 0xFF, 0xFF}, {3, 8}, 82, 1232, 192, 1221},
        MediaCase{"320 KB", {0xFF, 0xFF, 0xFF}, {2, 8}, 40, 640, 112, 315},
        MediaCase{"360 KB", {0xFD, 0xFF, 0xFF}, {2, 9}, 40, 720, 112, 354},
        MediaCase{"2HD short of a cylinder", {0xFE, 0xFF, 0xFF}, {3, 8}, 76, 0, 0, 0},
        MediaCase{"0xFE on 512-byte tracks", {0xFE, 0xFF, 0xFF}, {2, 8}, 40, 0, 0, 0},
        MediaCase{"0xFE on 9-sector tracks", {0xFE, 0xFF, 0xFF}, {3, 9}, 77, 0, 0, 0},
        MediaCase{"720 KB, which always has a block", {0xF9, 0xFF, 0xFF}, {2, 9}, 80, 0, 0, 0},
        MediaCase{"no end mark after it", {0xFE, 0xFF, 0x00}, {3, 8}, 77, 0, 0, 0},
        MediaCase{"zeros", {0x00, 0x00, 0x00}, {3, 8}, 77, 0, 0, 0}));

// A disk of the fixed layout, and one of `format` with its parameter block
// (or, where `block` is false, with zeros where the block would be).
DiskLayout fixedDisk() { return Fat12Volume().toDisk(); }
// With `block` false, only the start of the table is left to name a layout. That is enough for 2HD
// but not for 720 KB or 640 KB, so the same call serves for both outcomes.
DiskLayout diskOf(const FatFormat& format, bool block = true,
                  RecordOrder order = RecordOrder::kInOrder) {
  Fat12Volume v(format);
  if (block) v.writeParameterBlock();
  v.addFile("A", "TXT", patternBytes(5000, 1));
  return v.toDisk("DISK", order);
}

// Makes the records of track `t` those of a track of `count` sectors of
// 128 << `code` bytes.
void reformatTrack(DiskLayout& d, int t, int code, int count) {
  TrackImage& track = d.tracks[t];
  // The old records go first, so a track that had more sectors than `count` keeps none of them.
  track.sectors.clear();
  for (int r = 1; r <= count; ++r) {
    SectorRecord s;
    // Even tracks are head 0 and odd ones head 1 of cylinder t / 2: track 5 is cylinder 2, head 1.
    // The filler overwrites whatever the track held, so reformatting track 0 also removes a
    // parameter block.
    s.c = static_cast<uint8_t>(t / 2);
    s.h = static_cast<uint8_t>(t % 2);
    s.r = static_cast<uint8_t>(r);
    s.n = static_cast<uint8_t>(code);
    s.data.assign(static_cast<std::size_t>(128 << code), 0xE5);
    track.sectors.push_back(s);
  }
}

struct FinderCase {
  const char* what;
  // A function rather than a disk, so that each disk is built when its case runs and not while the
  // cases are being registered.
  std::function<DiskLayout()> disk;
  LayoutSource source;
  int sectorsPerTrack;  // of the layout, or of the tracks where there is none
};

void PrintTo(const FinderCase& k, std::ostream* os) { *os << k.what; }

class Finder : public ::testing::TestWithParam<FinderCase> {};

TEST_P(Finder, DecidesFromTheTracksFirst) {
  const FinderCase& k = GetParam();
  Bytes image = buildImage({k.disk()});
  DiskImage reader;
  ASSERT_TRUE(reader.openBytes(image.data(), static_cast<int64_t>(image.size())));
  ASSERT_TRUE(reader.selectDisk(0));
  auto finder = std::make_unique<LayoutFinder>();
  VolumeLayout l = finder->find(reader);
  EXPECT_EQ(static_cast<int>(l.source), static_cast<int>(k.source));
  // Without a layout there is no sectorsPerTrack to compare, but the evidence must still tell what
  // the tracks looked like. A kNone case thus checks the shape that was found as well.
  EXPECT_EQ(l.readable() ? l.sectorsPerTrack : l.evidence.tracks.sectors, k.sectorsPerTrack);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Finder,
    ::testing::Values(
        FinderCase{"the fixed layout", fixedDisk, LayoutSource::kFixed, 5},
        FinderCase{"no track at all",
                   [] {
                     DiskLayout d = fixedDisk();
                     d.tracks.clear();
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"the fixed layout with a 2HD block in its first sector",
                   [] {
                     // The block is valid in itself, yet the tracks of five sectors must win over
                     // it.
                     DiskLayout d = fixedDisk();
                     Bytes block = blockOf(FatFormat::twoHD());
                     d.tracks[0].sector(1)->data = block;
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"the fixed layout behind a cylinder 0 of 26 sectors of 256 bytes",
                   [] {
                     // Tracks 0 and 1 differ in both sector size (128 << 1 is 256) and count,
                     // while tracks 2 to 7 still have the fixed shape.
                     DiskLayout d = fixedDisk();
                     reformatTrack(d, 0, 1, 26);
                     reformatTrack(d, 1, 1, 26);
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"the fixed layout, half its first tracks of 8 sectors",
                   [] {
                     // Four of the tracks 0 to 7 have eight sectors and four have five. Track 0 is
                     // among those refilled, so no block is there to break the tie, and the fixed
                     // layout gets it.
                     DiskLayout d = fixedDisk();
                     for (int t : {0, 2, 4, 6}) reformatTrack(d, t, 3, 8);
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"the fixed layout with sectors lost in its first tracks",
                   [] {
                     // Sector 5 is the last of each track, so these tracks show only four sectors,
                     // and track 2 shows none.
                     DiskLayout d = fixedDisk();
                     for (int t = 0; t < 8; ++t) dropSector(d, SectorPlace{t, 5});
                     d.tracks.erase(2);
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"2HD", [] { return diskOf(FatFormat::twoHD()); }, LayoutSource::kParameterBlock,
                   8},
        FinderCase{"2HD, records interleaved",
                   [] { return diskOf(FatFormat::twoHD(), true, RecordOrder::kInterleaved); },
                   LayoutSource::kParameterBlock, 8},
        // The first tracks outvote the block, but most of the disk's
        // tracks agree with it.
        FinderCase{"2HD, most of its first tracks of 5 sectors",
                   [] {
                     // Five of the tracks 0 to 7 now look like the fixed layout, but 149 of all
                     // 154 tracks still have the eight sectors the block states.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     for (int t = 3; t < 8; ++t) reformatTrack(d, t, 3, 5);
                     return d;
                   },
                   LayoutSource::kParameterBlock, 8},
        FinderCase{"2HD whose odd first tracks lost sectors 6 to 8",
                   [] {
                     // Sectors 1 to 5 of 1024 bytes remain, just what a track of the fixed layout
                     // holds. Four of the first eight tracks look like that, and here a block is
                     // present to decide for 2HD.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     for (int t : {1, 3, 5, 7}) {
                       for (int r = 6; r <= 8; ++r) dropSector(d, SectorPlace{t, r});
                     }
                     return d;
                   },
                   LayoutSource::kParameterBlock, 8},
        FinderCase{"720 KB, most of its first tracks of 5 sectors",
                   [] {
                     DiskLayout d = diskOf(FatFormat::twoDD720());
                     for (int t = 3; t < 8; ++t) reformatTrack(d, t, 2, 5);
                     return d;
                   },
                   LayoutSource::kParameterBlock, 9},
        // A block the first tracks outvote and most of the disk's tracks
        // do not agree with either decides nothing.
        FinderCase{"2HD whose tracks from 3 on hold 5 sectors",
                   [] {
                     // Only tracks 0 to 2 of 154 still agree with the block, so the five 1024-byte
                     // sectors of the others make it the fixed layout.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     for (int t = 3; t < 154; ++t) reformatTrack(d, t, 3, 5);
                     return d;
                   },
                   LayoutSource::kFixed, 5},
        FinderCase{"720 KB whose tracks from 3 on hold 5 sectors",
                   [] {
                     // Size code 2 makes these sectors 512 bytes. Five of them are not a track of
                     // the fixed layout, so with the block outvoted too nothing is left to take.
                     DiskLayout d = diskOf(FatFormat::twoDD720());
                     for (int t = 3; t < 160; ++t) reformatTrack(d, t, 2, 5);
                     return d;
                   },
                   LayoutSource::kNone, 5},
        // A track table that ends before the volume does.
        FinderCase{"2HD without its last cylinder",
                   [] {
                     // Tracks 152 and 153 are cylinder 76, the last of 77. The block is still
                     // taken, although fromParameterBlock refuses it when told that the disk has
                     // 76 cylinders.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     d.tracks.erase(152);
                     d.tracks.erase(153);
                     return d;
                   },
                   LayoutSource::kParameterBlock, 8},
        FinderCase{"1.44 MB of its first 40 cylinders",
                   [] {
                     // Half of the 160 tracks are gone, but both heads are present in each
                     // cylinder that is left.
                     DiskLayout d = diskOf(FatFormat::highDensity1440());
                     for (int t = 80; t < 160; ++t) d.tracks.erase(t);
                     return d;
                   },
                   LayoutSource::kParameterBlock, 18},
        FinderCase{"2HD without its last cylinder and every track of head 1",
                   [] {
                     // What remains is 76 tracks, all of head 0. Unlike the two cases above, this
                     // is not taken as a volume that merely ends early.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     for (int t = 1; t < 154; t += 2) d.tracks.erase(t);
                     d.tracks.erase(152);
                     return d;
                   },
                   LayoutSource::kNone, 8},
        FinderCase{"2HD without a block", [] { return diskOf(FatFormat::twoHD(), false); },
                   LayoutSource::kMediaByte, 8},
        FinderCase{"1.44 MB", [] { return diskOf(FatFormat::highDensity1440()); },
                   LayoutSource::kParameterBlock, 18},
        FinderCase{"720 KB without a block", [] { return diskOf(FatFormat::twoDD720(), false); },
                   LayoutSource::kNone, 9},
        FinderCase{"2HD without its track 0",
                   [] {
                     // Track 0 holds both the block and the start of the table. The other tracks
                     // still show eight sectors, but a shape alone does not name this layout.
                     DiskLayout d = diskOf(FatFormat::twoHD());
                     d.tracks.erase(0);
                     return d;
                   },
                   LayoutSource::kNone, 8},
        FinderCase{"2HD of random bytes",
                   [] {
                     // The size is exactly that of a 2HD volume, 1232 * 1024 bytes, so the tracks
                     // are right and only the contents fail to name a layout.
                     FatFormat f = FatFormat::twoHD();
                     return wrapVolume(
                         patternBytes(static_cast<std::size_t>(f.totalSectors()) * f.sectorSize, 7),
                         f);
                   },
                   LayoutSource::kNone, 8}));

// A volume of `format` with files in clusters chosen to lie apart, loaded
// as the command loads it.
class LayoutVolume : public ::testing::Test {
 protected:
  // All disks go one after another into the same volume, so a test sees the state after the last
  // one and anything an earlier one left behind. An ASSERT here ends only this function, not the
  // test that called it.
  void load(const std::vector<DiskLayout>& disks) {
    image_ = buildImage(disks);
    ASSERT_TRUE(reader_.openBytes(image_.data(), static_cast<int64_t>(image_.size())));
    for (int i = 0; i < reader_.diskCount(); ++i) {
      ASSERT_TRUE(reader_.selectDisk(i));
      // load reads the disk selected just before. It must succeed for a disk without a layout too;
      // such a disk is told by readable() on the layout.
      ASSERT_TRUE(volume_->load(reader_));
    }
  }
  // The bytes of cluster `n` as loaded.
  Bytes loadedCluster(unsigned n) const {
    const unsigned char* p = volume_->data + volume_->clusterOffset(n);
    return Bytes(p, p + volume_->clusterBytes());
  }

  // Declared before the reader, so it is destroyed after it and the bytes given to openBytes
  // outlast the reader.
  Bytes image_;
  DiskImage reader_;
  std::unique_ptr<Volume> volume_ = std::make_unique<Volume>();
};

TEST_F(LayoutVolume, ClustersOfTwoSectorsLieWhereTheBlockPutsThem) {
  Fat12Volume v(FatFormat::twoDD720());
  v.writeParameterBlock();
  // 3000 bytes need three clusters of 1024. With 14 sectors before the data, cluster 700 starts at
  // logical sector 14 + 698 * 2 = 1410, and 714, the last one, takes up sectors 1438 and 1439, the
  // end of the disk.
  v.addFile("A", "BIN", patternBytes(3000, 1), {2, 700, 714});
  load({v.toDisk("720", RecordOrder::kInterleaved)});
  const VolumeLayout& l = volume_->layout();
  EXPECT_EQ(l.source, LayoutSource::kParameterBlock);
  EXPECT_EQ(volume_->clusterBytes(), 1024);
  EXPECT_EQ(volume_->rootEntries(), 112);
  EXPECT_EQ(volume_->dataBytes(), 713 * 1024);
  for (unsigned n : {2u, 700u, 714u}) {
    EXPECT_EQ(loadedCluster(n),
              Bytes(v.cluster(static_cast<int>(n)), v.cluster(static_cast<int>(n)) + 1024))
        << n;
  }
  EXPECT_EQ(volume_->clusters.entry(2), 700u);
  EXPECT_EQ(volume_->clusters.entry(714), 0xFFFu);
  EXPECT_TRUE(volume_->clusters.isDataCluster(714));
  EXPECT_FALSE(volume_->clusters.isDataCluster(715));
  EXPECT_EQ(std::memcmp(volume_->directory, v.entry(0), 112 * 32), 0);
}

TEST_F(LayoutVolume, ASingleSidedVolumeLiesInTheTracksOfHeadZero) {
  // 160 KB, one head: cylinder c is the image's track 2c; the tracks of
  // head 1 are absent.
  FatFormat f = FatFormat::doubleSided320();
  // Halving the heads halves the sectors, so the other fields are set to match. 64 root entries of
  // 32 bytes fill four whole 512-byte sectors, as a block must to be taken.
  f.heads = 1;
  f.tableSectors = 1;
  f.rootEntries = 64;
  f.sectorsPerCluster = 1;
  f.media = 0xFE;
  Fat12Volume v(f);
  v.writeParameterBlock();
  v.addFile("A", "BIN", patternBytes(2000, 1), {300, 2});
  DiskLayout d = v.toDisk();
  for (const auto& [t, track] : d.tracks) EXPECT_EQ(t % 2, 0) << t;
  load({d});
  const VolumeLayout& l = volume_->layout();
  EXPECT_EQ(l.source, LayoutSource::kParameterBlock);
  EXPECT_EQ(l.heads, 1);
  EXPECT_EQ(l.cylinders, 40);
  // Cluster 300 lies far into the volume, where counting the absent tracks of head 1 would lead to
  // other bytes. Cluster 2 checks the start of the data.
  EXPECT_EQ(loadedCluster(300), Bytes(v.cluster(300), v.cluster(300) + 512));
  EXPECT_EQ(loadedCluster(2), Bytes(v.cluster(2), v.cluster(2) + 512));
}

TEST_F(LayoutVolume, EndMarksAreThoseOfTheLayout) {
  // FAT12 ends a chain at every value from 0xFF8 on; the fixed layout only
  // at 0xFFF, as before.
  load({diskOf(FatFormat::twoHD())});
  for (unsigned mark = 0xFF8; mark <= 0xFFF; ++mark) EXPECT_TRUE(volume_->clusters.endsChain(mark));
  EXPECT_FALSE(volume_->clusters.endsChain(0xFF7));
  // The same volume is loaded again, so its rule for end marks has to change along with the
  // layout.
  load({fixedDisk()});
  EXPECT_FALSE(volume_->clusters.endsChain(0xFF8));
  EXPECT_FALSE(volume_->clusters.endsChain(0xFFE));
  EXPECT_TRUE(volume_->clusters.endsChain(0xFFF));
}

TEST_F(LayoutVolume, TheLargestTableNumbersItsLastClustersAboveTheReservedMarks) {
  // Clusters 0xFF0 to 0xFF5 exist on a volume of 4,084 clusters, and an
  // odd count of entries unpacks to the last one.
  Fat12Volume v(FatFormat::largestTable());
  v.writeParameterBlock();
  // The chain runs through numbers that FAT12 otherwise keeps as reserved marks. Here 0xFF0 and
  // 0xFF5 must be followed as clusters: 4083 leads to 0xFF0, that to 0xFF5, and only then comes
  // the end.
  v.addFile("LAST", "BIN", patternBytes(700, 3), {4083, 0xFF0, 0xFF5});
  load({v.toDisk()});
  ASSERT_TRUE(volume_->layout().readable());
  // Two entries come before the first cluster's, so 4084 clusters need 4086 entries and the last
  // is 4085, or 0xFF5.
  EXPECT_EQ(volume_->clusters.entryCount(), 4086);
  EXPECT_EQ(volume_->clusters.lastDataCluster(), 0xFF5u);
  EXPECT_EQ(volume_->clusters.entry(4083), 0xFF0u);
  EXPECT_EQ(volume_->clusters.entry(0xFF0), 0xFF5u);
  EXPECT_EQ(volume_->clusters.entry(0xFF5), 0xFFFu);
  EXPECT_EQ(loadedCluster(0xFF5), Bytes(v.cluster(0xFF5), v.cluster(0xFF5) + 256));
  EXPECT_EQ(volume_->dataBytes(), kMaxClusters * 256);
}

TEST_F(LayoutVolume, OneVolumeServesEveryLayoutAndNothingOfAnEarlierDiskShowsThrough) {
  // A 1.44 MB disk, then the fixed layout, then a 2HD disk whose second
  // track and a sector of its fourth are missing.
  Fat12Volume big(FatFormat::highDensity1440());
  big.writeParameterBlock();
  // Each disk has its own filler, so a stale byte gives itself away. The 1.44 MB data area, 2847 *
  // 512 bytes, is larger than that of 2HD, 1221 * 1024, and is loaded first.
  for (unsigned n = 2; n <= 2848; ++n) std::memset(big.cluster(static_cast<int>(n)), 0x11, 512);
  Fat12Volume hd(FatFormat::twoHD());
  hd.writeParameterBlock();
  for (unsigned n = 2; n <= 1222; ++n) std::memset(hd.cluster(static_cast<int>(n)), 0x22, 1024);
  DiskLayout damaged = hd.toDisk();
  damaged.tracks.erase(1);
  dropSector(damaged, SectorPlace{3, 2});
  load({big.toDisk(), fixedDisk(), damaged});
  ASSERT_EQ(volume_->layout().source, LayoutSource::kParameterBlock);
  // Track 1 holds clusters 2 to 6 (logical sectors 11 to 15), track 3
  // sector 2 logical sector 25, cluster 16.
  for (unsigned n = 2; n <= 6; ++n) EXPECT_EQ(loadedCluster(n), Bytes(1024, 0)) << n;
  EXPECT_EQ(loadedCluster(16), Bytes(1024, 0));
  // The neighbours of the lost sector must keep their bytes: a hole is filled with zeros for just
  // the sector that is missing.
  EXPECT_EQ(loadedCluster(15), Bytes(1024, 0x22));
  EXPECT_EQ(loadedCluster(17), Bytes(1024, 0x22));
  EXPECT_EQ(loadedCluster(1222), Bytes(1024, 0x22));
}

TEST_F(LayoutVolume, ADiskOfNoLayoutLoadsAsAnEmptyVolume) {
  // The 2HD disk comes first so that the zeros below have to be set by the second load and cannot
  // be left from a new volume.
  load({diskOf(FatFormat::twoHD()), diskOf(FatFormat::twoDD640(), false)});
  EXPECT_FALSE(volume_->layout().readable());
  EXPECT_EQ(volume_->rootEntries(), 0);
  EXPECT_EQ(volume_->dataBytes(), 0);
  EXPECT_FALSE(volume_->clusters.isDataCluster(2));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
