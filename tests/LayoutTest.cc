// The command on disks of layouts other than the fixed one: images that mix
// layouts, a disk of no layout dimcut reads among others, the faults of a
// file on such a disk, and the bounds of their volumes. That each layout
// extracts as the FAT tools extract it is shown by LayoutReferenceTest.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

using Json = nlohmann::json;

// A volume of `format` with its parameter block, holding NAME.BIN (the
// disk's own name) of `size` bytes and a subdirectory SUB with IN.TXT.
Fat12Volume volumeOf(const FatFormat& format, const std::string& name, std::size_t size,
                     uint32_t seed) {
  Fat12Volume v(format);
  v.writeParameterBlock();
  v.addFile(name, "BIN", patternBytes(size, seed));
  int sub = v.format().lastCluster();
  v.addSubdirectory(0, "SUB", sub);
  v.addFileIn(sub, "IN", "TXT", patternBytes(100, seed + 100));
  return v;
}

// A 2HD disk holding no volume: its sectors are random bytes.
DiskLayout randomTwoHD() {
  FatFormat f = FatFormat::twoHD();
  return wrapVolume(patternBytes(static_cast<std::size_t>(f.totalSectors()) * f.sectorSize, 9), f,
                    "RANDOM");
}

const char kNoVolume[] = "no FAT12 volume that dimcut can read";

TEST(Layouts, AnImageMixingLayoutsUnpacksEachDiskInItsOwn) {
  Fat12Volume fixed;
  fixed.addFile("FIXED", "BIN", patternBytes(5000, 1));
  Fat12Volume hd = volumeOf(FatFormat::twoHD(), "HD", 300000, 2);
  Fat12Volume high = volumeOf(FatFormat::highDensity1440(), "HIGH", 700000, 3);
  Fat12Volume bare = volumeOf(FatFormat::twoHD(), "BARE", 4000, 4);
  std::memset(bare.raw().data(), 0, 62);  // no parameter block: the media byte
  Fat12Volume dd = volumeOf(FatFormat::twoDD720(), "DD", 3 * 1024 + 1, 5);
  std::vector<DiskLayout> disks = {fixed.toDisk("FIXED"), hd.toDisk("HD"), high.toDisk("HIGH"),
                                   bare.toDisk("BARE", RecordOrder::kInterleaved),
                                   dd.toDisk("DD", RecordOrder::kInterleaved)};
  ScratchDir in, out;
  in.write("mixed.d88", buildImage(disks));
  RunResult r = runDimcut({"-r", "-D", in.file("mixed.d88")}, out.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::map<std::string, Bytes> tree = out.tree();
  EXPECT_EQ(tree["01/FIXED.BIN"], patternBytes(5000, 1));
  EXPECT_EQ(tree["02/HD.BIN"], patternBytes(300000, 2));
  EXPECT_EQ(tree["03/HIGH.BIN"], patternBytes(700000, 3));
  EXPECT_EQ(tree["04/BARE.BIN"], patternBytes(4000, 4));
  EXPECT_EQ(tree["05/DD.BIN"], patternBytes(3 * 1024 + 1, 5));
  for (const char* disk : {"02", "03", "04", "05"}) {
    EXPECT_EQ(tree[std::string(disk) + "/SUB/IN.TXT"].size(), 100u) << disk;
  }

  RunResult listed = runDimcut({"-l", "--json", in.file("mixed.d88")}, out.path());
  ASSERT_EQ(listed.status, 0);
  std::vector<std::string> sources;
  std::vector<int> sectors;
  for (const Json& o : jsonLines(listed.out)) {
    if (o["type"] != "disk") continue;
    sources.push_back(o["layout"]["source"]);
    sectors.push_back(o["layout"]["sectorsPerTrack"]);
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"fixed", "parameter-block", "parameter-block",
                                               "media-byte", "parameter-block"}));
  EXPECT_EQ(sectors, (std::vector<int>{5, 8, 18, 8, 9}));

  // Patterns take what matches on every disk, whatever its layout.
  RunResult matched = runDimcut({"-l", in.file("mixed.d88"), "[FH]*.BIN"}, out.path());
  EXPECT_EQ(matched.status, 0) << matched.err;
  EXPECT_EQ(matched.out, hostLines("FIXED.BIN        5000 1995/04/02 12:00:00 A    \n"
                                   "HD.BIN         300000 1995/04/02 12:00:00 A    \n"
                                   "HIGH.BIN       700000 1995/04/02 12:00:00 A    \n"));
}

TEST(Layouts, ADiskOfNoKnownLayoutIsNamedAndTheOthersGoOn) {
  std::vector<DiskLayout> disks = {volumeOf(FatFormat::twoHD(), "FIRST", 2000, 1).toDisk(),
                                   randomTwoHD(),
                                   volumeOf(FatFormat::twoHD(), "THIRD", 3000, 3).toDisk()};
  ScratchDir in;
  in.write("image.d88", buildImage(disks));
  std::string image = in.file("image.d88");
  const std::string message = hostLines(std::string("dimcut: disk 2: ") + kNoVolume + "\n");

  ScratchDir out;
  RunResult r = runDimcut({"-D", image}, out.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(r.out, hostLines("FIRST.BIN        2000 1995/04/02 12:00:00 A    \n"
                             "SUB                 0 1995/04/02 12:00:00 D    \n"
                             "THIRD.BIN        3000 1995/04/02 12:00:00 A    \n"
                             "SUB                 0 1995/04/02 12:00:00 D    \n"));
  std::map<std::string, Bytes> tree = out.tree();
  EXPECT_EQ(tree.count("02/"), 0u) << "nothing is written for the disk";
  EXPECT_EQ(tree["01/FIRST.BIN"], patternBytes(2000, 1));
  EXPECT_EQ(tree["03/THIRD.BIN"], patternBytes(3000, 3));

  // A test reports it as a fault of the disk, and the run still fails.
  RunResult tested = runDimcut({"-t", image}, out.path());
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ(tested.err, message);
  std::string fault =
      std::string("disk 2: ") + kNoVolume + ": its tracks hold 8 sectors of 1024 bytes; ";
  EXPECT_NE(tested.out.find(fault), std::string::npos) << tested.out;

  RunResult json = runDimcut({"-t", "--json", image}, out.path());
  std::vector<Json> objects = jsonLines(json.out);
  ASSERT_EQ(objects.size(), 7u);  // three disks, FIRST.BIN and SUB twice
  const Json& disk = objects[3];
  EXPECT_EQ(disk["disk"], 2);
  EXPECT_EQ(disk["layout"]["source"], "none");
  EXPECT_EQ(disk["faults"][0]["kind"], "no-volume");
  EXPECT_EQ(disk["faults"][0]["text"],
            std::string(kNoVolume) + ": " + disk["layout"]["reason"].get<std::string>());
}

TEST(Layouts, OnATerminalTheMessageSaysWhatTheDiskHolds) {
  if (testingWindowsHost()) GTEST_SKIP() << "not for this build: a POSIX terminal";
  // 512-byte sectors, nine a track, and neither a block nor a media byte
  // of a layout defined without one.
  Fat12Volume v(FatFormat::twoDD720());
  v.addFile("LOST", "TXT", patternBytes(100, 1));
  ScratchDir in, out;
  in.write("image.d88", buildImage({v.toDisk()}));
  RunResult r = runInTerminal({in.file("image.d88")}, out.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(std::string("dimcut: disk 1: ") + kNoVolume +
                       ": its tracks hold 9 sectors of 512 bytes; the parameter block of its "
                       "first sector states 0 bytes a sector; its allocation table begins with "
                       "F9 FF FF, no media byte of a layout without a parameter block\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(out.files().empty());
}

// A 1.44 MB disk whose files lie in clusters named below; each case damages
// one thing.
struct FaultCase {
  const char* what;
  std::function<void(Fat12Volume&, DiskLayout&)> damage;
  std::string line;  // the fault line, after "disk 1 "
};

class LayoutFaults : public ::testing::TestWithParam<FaultCase> {};

void PrintTo(const FaultCase& k, std::ostream* os) { *os << k.what; }

TEST_P(LayoutFaults, AreNamedInTheLayoutsOwnTracksAndSizes) {
  const FaultCase& k = GetParam();
  Fat12Volume v(FatFormat::highDensity1440());
  v.writeParameterBlock();
  // Cluster n is logical sector 31 + n: A.BIN in clusters 10 to 12 lies in
  // track 2 (cylinder 1, head 0) sectors 6 to 8.
  v.addFile("A", "BIN", patternBytes(1500, 1), {10, 11, 12});
  DiskLayout disk;
  k.damage(v, disk);
  if (disk.tracks.empty()) disk = v.toDisk("HIGH", RecordOrder::kInterleaved);
  ScratchDir in;
  in.write("image.d88", buildImage({disk}));
  RunResult r = runDimcut({"-t", in.file("image.d88")}, in.path());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(hostLines("disk 1" + k.line + "\n")), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutFaults,
    ::testing::Values(
        FaultCase{"a missing sector of a file",
                  [](Fat12Volume& v, DiskLayout& d) {
                    d = v.toDisk();
                    dropSector(d, v.placeOfCluster(11));
                  },
                  " A.BIN: track 2 sector 7 is missing"},
        FaultCase{"a short sector of a file",
                  [](Fat12Volume& v, DiskLayout& d) {
                    d = v.toDisk();
                    shortenSector(d, v.placeOfCluster(12), 100);
                  },
                  " A.BIN: track 2 sector 8 is short: 100 of 512 bytes"},
        FaultCase{"a CRC error",
                  [](Fat12Volume& v, DiskLayout& d) {
                    d = v.toDisk();
                    setSectorStatus(d, v.placeOfCluster(10), 0xB0);
                  },
                  " A.BIN: track 2 sector 6 has a data CRC error"},
        FaultCase{"a missing root directory sector",
                  [](Fat12Volume& v, DiskLayout& d) {
                    d = v.toDisk();
                    dropSector(d, v.placeOf(19 + 13));
                  },
                  ": track 1 sector 15 (root directory) is missing"},
        FaultCase{"a missing table sector",
                  [](Fat12Volume& v, DiskLayout& d) {
                    d = v.toDisk();
                    dropSector(d, v.placeOf(9));
                  },
                  ": track 0 sector 10 (allocation table) is missing"},
        FaultCase{"a size beyond the data area",
                  [](Fat12Volume& v, DiskLayout&) {
                    uint8_t* e = v.entry(0);
                    e[28] = 0x00;
                    e[29] = 0x00;
                    e[30] = 0x20;  // 2 MiB
                  },
                  " A.BIN: size 2097152 is larger than the data area (1457664 bytes)"},
        FaultCase{"a chain ending at 0xFF8 before the size",
                  [](Fat12Volume& v, DiskLayout&) { v.setFat(10, 0xFF8); },
                  " A.BIN: chain ends after 1 of 3 clusters (cluster 10 ends it); the rest is "
                  "read from the following sectors"},
        FaultCase{"a chain reaching the reserved value 0xFF6",
                  [](Fat12Volume& v, DiskLayout&) { v.setFat(11, 0xFF6); },
                  " A.BIN: chain ends after 2 of 3 clusters (cluster 11 holds the reserved value "
                  "0xFF6); the file gets 1024 of 1500 bytes"},
        FaultCase{"a chain leaving the clusters",
                  [](Fat12Volume& v, DiskLayout&) { v.setFat(11, 2849); },
                  " A.BIN: chain ends after 2 of 3 clusters (cluster 11 leads to cluster 2849, "
                  "outside the data area); the file gets 1024 of 1500 bytes"},
        FaultCase{"tables that differ", [](Fat12Volume& v, DiskLayout&) { v.setFatCopy(1, 11, 0); },
                  ": the allocation table's second copy differs from the first in 1 entry, the "
                  "first at cluster 11 (0x00C against 0x000); the first copy is read"}));

TEST(Layouts, AChainEndsAtEveryEndMarkOfFat12) {
  // 0xFF8 to 0xFFF all end a chain on a volume of its own layout, where the
  // fixed layout knows only 0xFFF.
  Fat12Volume v(FatFormat::twoHD());
  v.writeParameterBlock();
  for (unsigned mark = 0xFF8; mark <= 0xFFF; ++mark) {
    int cluster = static_cast<int>(mark - 0xFF8) * 2 + 10;
    std::string name = "END" + std::to_string(mark - 0xFF8);
    v.addFile(name, "BIN", patternBytes(1500, mark), {cluster, cluster + 1});
    v.setFat(cluster + 1, mark);
  }
  ScratchDir in, out;
  in.write("image.d88", buildImage({v.toDisk()}));
  RunResult r = runDimcut({"-t", in.file("image.d88")}, out.path());
  EXPECT_EQ(r.status, 0) << r.out;
  RunResult x = runDimcut({in.file("image.d88")}, out.path());
  EXPECT_EQ(x.status, 0);
  for (unsigned mark = 0xFF8; mark <= 0xFFF; ++mark) {
    EXPECT_EQ(out.files()["END" + std::to_string(mark - 0xFF8) + ".BIN"], patternBytes(1500, mark));
  }
}

TEST(Layouts, AFileRunningOnEndsWithTheClusters) {
  // A chain of one cluster of two sectors with a size of three clusters:
  // the bytes run on into the sectors after it, never past the last
  // cluster of the volume.
  Fat12Volume v(FatFormat::twoDD720());
  v.writeParameterBlock();
  for (int n = 2; n <= 714; ++n) {
    Bytes p = patternBytes(1024, static_cast<uint32_t>(n));
    std::memcpy(v.cluster(n), p.data(), p.size());
  }
  EntryLayout near;
  near.name = "NEAR";
  near.firstCluster = 700;
  near.size = 3 * 1024;
  v.addEntry(near);
  EntryLayout last = near;
  last.name = "LAST";
  last.firstCluster = 713;
  v.addEntry(last);
  v.setFat(700, 0xFFF);
  v.setFat(713, 0xFFF);
  ExtractRun run = extractImage(buildImage({v.toDisk()}));
  EXPECT_EQ(run.run.status, 0);
  Bytes expectedNear(v.cluster(700), v.cluster(700) + 3 * 1024);
  EXPECT_EQ(run.files["NEAR"], expectedNear);
  Bytes expectedLast(v.cluster(713), v.cluster(713) + 2 * 1024);
  EXPECT_EQ(run.files["LAST"], expectedLast);
}

TEST(Layouts, TheLastClustersOfTheLargestTableHoldData) {
  // 4,084 clusters of 256 bytes: the last six are numbered 0xFF0 to 0xFF5,
  // above the values that are marks on the fixed layout.
  Fat12Volume v(FatFormat::largestTable());
  v.writeParameterBlock();
  v.addFile("TOP", "BIN", patternBytes(1500, 1), {4070, 0xFF0, 0xFF1, 0xFF4, 0xFF3, 0xFF5});
  ScratchDir in, out;
  in.write("image.d88", buildImage({v.toDisk()}));
  RunResult tested = runDimcut({"-t", in.file("image.d88")}, out.path());
  EXPECT_EQ(tested.status, 0) << tested.out;
  RunResult r = runDimcut({in.file("image.d88")}, out.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out.files()["TOP.BIN"], patternBytes(1500, 1));
}

TEST(Layouts, EveryEntryOfALargeRootDirectoryIsListed) {
  Fat12Volume v(FatFormat::highDensity1440());
  v.writeParameterBlock();
  for (int i = 0; i < 224; ++i) {
    ASSERT_GE(v.addFile("F" + std::to_string(i), "", patternBytes(static_cast<std::size_t>(i), i)),
              0);
  }
  EXPECT_LT(v.addFile("MORE", "", {}), 0) << "the root directory holds 224 entries";
  ExtractRun run = extractImage(buildImage({v.toDisk()}));
  EXPECT_EQ(run.run.status, 0);
  ASSERT_EQ(run.files.size(), 224u);
  EXPECT_EQ(run.files["F223"], patternBytes(223, 223));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
