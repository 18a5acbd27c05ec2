// Files as they come out of a disk: contents, chains, names and times, on
// intact volumes and on damaged ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

ExtractRun extractVolumes(const std::vector<Fat12Volume>& volumes) {
  std::vector<DiskLayout> disks;
  for (const Fat12Volume& v : volumes) disks.push_back(v.toDisk());
  return extractImage(buildImage(disks));
}

// The bytes a file gets when its chain is `clusters` and its size `size`:
// 1024 from each cluster but the last, the rest from the last, running on
// into the following sectors up to the end of the data area.
Bytes expectedContents(Fat12Volume& v, const std::vector<int>& clusters, std::size_t size) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < clusters.size() && out.size() < size; ++i) {
    std::size_t n = std::min<std::size_t>(1024, size - out.size());
    out.insert(out.end(), v.cluster(clusters[i]), v.cluster(clusters[i]) + n);
  }
  const uint8_t* last = v.cluster(clusters.back());
  const uint8_t* end = v.raw().data() + v.raw().size();
  std::size_t n = std::min<std::size_t>(size - out.size(), static_cast<std::size_t>(end - last));
  out.insert(out.end(), last, last + n);
  return out;
}

// Fills every data cluster with its own pattern, so each byte of a file
// shows which cluster it came from.
Fat12Volume patternedVolume() {
  Fat12Volume v;
  for (int c = kVolFirstCluster; c <= kVolLastCluster; ++c) {
    Bytes p = patternBytes(1024, static_cast<uint32_t>(c));
    std::memcpy(v.cluster(c), p.data(), p.size());
  }
  return v;
}

TEST(Extraction, FilesOfEverySizeComeOutWhole) {
  Fat12Volume v;
  const std::size_t sizes[] = {0, 1, 1023, 1024, 1025, 2048, 50 * 1024 + 7, 200 * 1024};
  for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    ASSERT_GE(v.addFile("F" + std::to_string(sizes[i]), "BIN",
                        patternBytes(sizes[i], static_cast<uint32_t>(i))),
              0);
  }
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.err, "");
  for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    std::string name = "F" + std::to_string(sizes[i]) + ".BIN";
    EXPECT_EQ(r.files[name], patternBytes(sizes[i], static_cast<uint32_t>(i))) << name;
  }
}

TEST(Extraction, FragmentedChainsAreFollowed) {
  Fat12Volume v;
  Bytes story = patternBytes(4000, 9);
  v.addFile("STORY", "TXT", story, {300, 12, 388, 2});
  Bytes tail = patternBytes(1500, 10);
  v.addFile("TAIL", "BIN", tail, {5, 3});
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.files["STORY.TXT"], story);
  EXPECT_EQ(r.files["TAIL.BIN"], tail);
}

TEST(Extraction, ContiguousAndInterleavedFilesKeepTheirOwnBytes) {
  Fat12Volume v;
  Bytes a = patternBytes(3000, 1);
  Bytes b = patternBytes(3000, 2);
  v.addFile("A", "", a, {10, 12, 14});
  v.addFile("B", "", b, {11, 13, 15});
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.files["A"], a);
  EXPECT_EQ(r.files["B"], b);
}

TEST(Extraction, FullDirectoryGivesItsSixtyFourEntriesAndNothingMore) {
  Fat12Volume v;
  for (int i = 0; i < 64; ++i) {
    ASSERT_GE(v.addFile("F" + std::to_string(i), "TXT", toBytes(std::to_string(i))), 0);
  }
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.err, "");
  int lines = 0;
  for (char ch : r.run.out) lines += ch == '\n';
  EXPECT_EQ(lines, 64);
  EXPECT_EQ(r.files.size(), 64u);
  EXPECT_EQ(r.files["F63.TXT"], toBytes("63"));
}

TEST(Extraction, SameNameOnALaterDiskWins) {
  Fat12Volume first;
  first.addFile("SAME", "TXT", toBytes("first disk, longer text"));
  first.addFile("FULLNAME", "EXT", toBytes("first"));  // all twelve bytes
  Fat12Volume second;
  second.addFile("SAME", "TXT", toBytes("second"));
  second.addFile("FULLNAME", "EXT", toBytes("second"));
  ExtractRun r = extractVolumes({first, second});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.files["SAME.TXT"], toBytes("second"));
  EXPECT_EQ(r.files["FULLNAME.EXT"], toBytes("second"));
}

TEST(Extraction, ExistingFileIsReplaced) {
  Fat12Volume v;
  v.addFile("OLD", "TXT", toBytes("new"));
  ScratchDir cwd;
  cwd.write("OLD.TXT", Bytes(5000, 'x'));
  RunResult r = runOnImage(buildImage({v.toDisk()}), cwd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(cwd.files()["OLD.TXT"], toBytes("new"));
}

TEST(Extraction, DirectoriesAndLabelsAreListedButNotWritten) {
  Fat12Volume v;
  v.addLabel("LABEL");
  v.addDirectory("SUB", 2);
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.run.out, hostLines("LABEL               0 1995/04/02 12:00:00 V    \n"
                                 "SUB                 0 1995/04/02 12:00:00 D    \n"));
  EXPECT_TRUE(r.files.empty());
}

// Damaged chains, sizes and first clusters, and what the file gets.
struct ChainCase {
  const char* what;
  std::vector<int> table;  // chain written as: table[0] is the first cluster, each entry's
                           // value the next element, the last element written into the table
                           // entry of the one before it
  int32_t size;
  std::vector<int> expectedClusters;  // whose bytes the file holds, in order
  std::size_t expectedSize;
};

void PrintTo(const ChainCase& k, std::ostream* os) { *os << k.what; }

class DamagedChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DamagedChain, GivesOnlyWhatTheChainHolds) {
  const ChainCase& k = GetParam();
  Fat12Volume v = patternedVolume();
  for (std::size_t i = 0; i + 1 < k.table.size(); ++i) {
    v.setFat(k.table[i], static_cast<unsigned>(k.table[i + 1]));
  }
  EntryLayout e;
  e.name = "FILE";
  e.firstCluster = static_cast<uint16_t>(k.table[0]);
  e.size = k.size;
  v.addEntry(e);
  v.addFile("AFTER", "TXT", toBytes("still here"));

  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.err, "");
  Bytes expected;
  if (!k.expectedClusters.empty())
    expected = expectedContents(v, k.expectedClusters, k.expectedSize);
  EXPECT_EQ(r.files["FILE"].size(), k.expectedSize);
  EXPECT_EQ(r.files["FILE"], expected);
  EXPECT_EQ(r.files["AFTER.TXT"], toBytes("still here"));
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, DamagedChain,
    ::testing::Values(
        // A chain that comes back to a cluster it has seen ends there.
        ChainCase{"loop", {10, 11, 10}, 10000, {10, 11, 11}, 2048},
        ChainCase{"cluster pointing to itself", {10, 10}, 5000, {10, 10}, 1024},
        // Numbers outside 2..388 end the chain.
        ChainCase{"next is 0", {10, 0}, 5000, {10, 10}, 1024},
        ChainCase{"next is 1", {10, 1}, 5000, {10, 10}, 1024},
        ChainCase{"next is 389", {10, 389}, 5000, {10, 10}, 1024},
        ChainCase{"next is 0xFF8", {10, 0xFF8}, 5000, {10, 10}, 1024},
        ChainCase{"first cluster 0", {0}, 3000, {}, 0},
        ChainCase{"first cluster 389", {389}, 3000, {}, 0},
        ChainCase{"first cluster 4000", {4000}, 3000, {}, 0},
        // A size beyond the chain runs on after the last cluster, up to the
        // end of the data area; a size below it is a cut.
        ChainCase{"size beyond the chain", {20, 0xFFF}, 3000, {20}, 3000},
        ChainCase{"run-on clipped at the end of the disk", {387, 0xFFF}, 5000, {387}, 2048},
        ChainCase{"size below the chain", {20, 21, 22, 0xFFF}, 100, {20, 21, 22}, 100},
        ChainCase{"negative size", {20, 21, 0xFFF}, -1, {}, 0},
        ChainCase{"size of a whole number of clusters", {30, 40, 0xFFF}, 2048, {30, 40}, 2048},
        // The size ends inside the first cluster of a longer chain.
        ChainCase{"one byte of a longer chain", {2, 3, 0xFFF}, 1, {2}, 1},
        // Clusters first and a run-on from near the start of the data area
        // after them would give more than the area holds; no file does.
        ChainCase{"size capped at the data area",
                  {20, 21, 22, 23, 24, 2, 0xFFF},
                  INT32_MAX,
                  {20, 21, 22, 23, 24, 2},
                  399360}));

TEST(Extraction, EmptyFileWithFirstClusterZeroReadsNothing) {
  // FAT tools write empty files with first cluster 0, and table entry 0
  // holds the media mark 0xFF9.
  Fat12Volume v;
  ASSERT_EQ(v.fat(0), 0xFF9u);
  v.addFile("EMPTY", "", Bytes());
  v.addFile("REAL", "TXT", toBytes("real"));
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.files.at("EMPTY"), Bytes());
  EXPECT_EQ(r.files["REAL.TXT"], toBytes("real"));
}

TEST(Extraction, LaterDiskLacksNothingOfItsOwnAndGetsNothingOfAnEarlierOne) {
  Fat12Volume first = patternedVolume();
  first.addFile("ONE", "TXT", toBytes("one"));
  Fat12Volume second;
  // Cluster 200 lies in track 2 + 201 / 5 = 42, which the second disk lacks.
  second.addFile("HOLE", "BIN", patternBytes(1024, 3), {200});
  DiskLayout secondDisk = second.toDisk();
  secondDisk.tracks.erase(42);
  DiskLayout noDirectory = Fat12Volume().toDisk();
  noDirectory.tracks.erase(2);

  ExtractRun r = extractImage(buildImage({first.toDisk(), secondDisk, noDirectory}));
  EXPECT_EQ(r.run.out, hostLines("ONE.TXT             3 1995/04/02 12:00:00 A    \n"
                                 "HOLE.BIN         1024 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.files["HOLE.BIN"], Bytes(1024, 0));
}

TEST(Extraction, ShortSectorDoesNotCostTheFilesAfterIt) {
  Fat12Volume v;
  // Cluster 50 is sector index 51: track 12, sector 2; cluster 52 is
  // sector 4 of the same track.
  Bytes before = patternBytes(1024, 4);
  Bytes after = patternBytes(1024, 5);
  v.addFile("BEFORE", "BIN", before, {50});
  v.addFile("AFTER", "BIN", after, {52});
  DiskLayout d = v.toDisk();
  d.tracks[12].sector(2)->data.resize(300);
  ExtractRun r = extractImage(buildImage({d}));
  Bytes cut(before.begin(), before.begin() + 300);
  cut.resize(1024, 0);
  EXPECT_EQ(r.files["BEFORE.BIN"], cut);
  EXPECT_EQ(r.files["AFTER.BIN"], after);
}

// An image cut off inside a disk's tracks: what lies before the cut comes
// out as before, down to the last byte, and what lies after it reads as
// zeros. Cuts inside a sector's data, inside a record header and at a
// track's first record.
TEST(Extraction, ImageCutInsideADiskKeepsEverythingBeforeTheCut) {
  Fat12Volume v;
  Bytes early = patternBytes(3000, 1);
  v.addFile("EARLY", "BIN", early, {2, 3, 4});
  // Cluster 280 is sector index 291: track 58, sector 2.
  Bytes cut = patternBytes(2048, 2);
  v.addFile("CUT", "BIN", cut, {280, 281});
  Bytes late = patternBytes(1500, 3);
  v.addFile("LATE", "BIN", late, {380, 381});
  Bytes whole = buildImage({v.toDisk()});
  // Where the builder puts byte i of cluster n: after the disk header, each
  // track's five records of a 16-byte header and 1024 bytes of data.
  auto place = [](int cluster, int i) {
    int index = kVolFatSector + cluster + 1;
    return static_cast<std::size_t>(688 + index / 5 * 5 * 1040 + index % 5 * 1040 + 16 + i);
  };
  std::string listing = extractImage(whole).run.out;

  for (std::size_t at :
       {place(280, 0) + 1, place(280, 700), place(281, 0) - 10, place(280, 0) - 16 - 1040}) {
    SCOPED_TRACE(at);
    Bytes image = whole;
    cutImage(image, at);
    ExtractRun r = extractImage(image);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.run.out, listing);
    EXPECT_EQ(r.files["EARLY.BIN"], early);
    Bytes expected(cut.size(), 0);
    for (std::size_t i = 0; i < cut.size(); ++i) {
      if (place(280 + static_cast<int>(i / 1024), static_cast<int>(i % 1024)) < at) {
        expected[i] = cut[i];
      }
    }
    EXPECT_EQ(r.files["CUT.BIN"], expected);
    EXPECT_EQ(r.files["LATE.BIN"], Bytes(late.size(), 0));
  }
}

TEST(Extraction, FilesGetTheModeTheUmaskLeaves) {
  if (testingWindowsHost()) GTEST_SKIP() << "file modes are a POSIX matter";
  Fat12Volume v;
  v.addFile("MODE", "TXT", toBytes("mode"));
  ScratchDir cwd;
  mode_t old = umask(022);
  RunResult r = runOnImage(buildImage({v.toDisk()}), cwd);
  umask(old);
  ASSERT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat(cwd.file("MODE.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Names through the whole tool: the listing shows the entry's own bytes
// (0x05, Shift_JIS, a slash, an escape), a space or NUL ends the name, and
// each file lands under its safe host name. Every rule of the host name is
// in the tables of tests/EntryFileNameTest.cc and tests/WindowsHostTest.cc.
TEST(Extraction, NamesKeepTheirBytesInTheListingAndLandSafely) {
  Fat12Volume v;
  v.addFile(
      "\x05"
      "ABC",
      "TXT", toBytes("e5"));
  v.addFile("AB CD", "TXT", toBytes("space"));
  v.addFile(std::string("AB\0\0\0\0\0\0", 8), "TXT", toBytes("nul"));
  v.addFile("\x83\x65\x83\x58\x83\x67", "TXT", toBytes("katakana"));  // テスト
  v.addFile("A/B", "", toBytes("slash"));
  v.addFile("\x1b[2J", "TXT", toBytes("escape"));
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.out,
            hostLines("\x05"
                      "ABC.TXT            2 1995/04/02 12:00:00 A    \n"
                      "AB.TXT              5 1995/04/02 12:00:00 A    \n"
                      "AB                  3 1995/04/02 12:00:00 A    \n"
                      "\x83\x65\x83\x58\x83\x67.TXT          8 1995/04/02 12:00:00 A    \n"
                      "A/B                 5 1995/04/02 12:00:00 A    \n"
                      "\x1b[2J.TXT            6 1995/04/02 12:00:00 A    \n"));
  // A first byte 0x05 stands for 0xE5, here the lead byte of the kanji 0xE5 0x41.
  std::map<std::string, Bytes> expected = {
      {"\xe8\x98\x82"
       "BC.TXT",
       toBytes("e5")},
      {"AB.TXT", toBytes("space")},
      {"AB", toBytes("nul")},
      {"\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.TXT", toBytes("katakana")},
      {"A_B", toBytes("slash")},
      {"_[2J.TXT", toBytes("escape")}};
  EXPECT_EQ(r.files, expected);
}

// Two different entry names whose host names are one file: the first entry
// keeps it, the second is a file that cannot be created.
struct ClashCase {
  const char* what;
  std::string firstBase, firstExt, secondBase, secondExt;
  const char* file;  // the host name they share; null where they do not clash on this host
};

void PrintTo(const ClashCase& k, std::ostream* os) { *os << k.what; }

class NameClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(NameClash, FirstEntryKeepsTheFile) {
  const ClashCase& k = GetParam();
  Fat12Volume v;
  v.addFile(k.firstBase, k.firstExt, toBytes("first"));
  v.addFile(k.secondBase, k.secondExt, toBytes("second"));
  v.addFile("AFTER", "", toBytes("after"));
  ExtractRun r = extractVolumes({v});
  EXPECT_EQ(r.files["AFTER"], toBytes("after"));
  if (k.file == nullptr) {
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.files.size(), 3u);
    return;
  }
  EXPECT_EQ(r.run.status, 1);
  EXPECT_EQ(r.run.err, hostLines(kWriteFailureText));
  EXPECT_EQ(r.files[k.file], toBytes("first"));
  EXPECT_EQ(r.files.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, NameClash,
    ::testing::Values(ClashCase{"slash_and_underscore", "A/B", "", "A_B", "", "A_B"},
                      ClashCase{"control_byte_and_underscore",
                                "A\x01"
                                "B",
                                "", "A_B", "", "A_B"},
                      // The second name's bytes are the UTF-8 of the first; they are no
                      // valid CP932, and the byte that starts no character becomes '_',
                      // so its file never passes for the first one's.
                      ClashCase{"valid_and_invalid_shift_jis", "\x83\x65", "", "\xe3\x83\x86", "",
                                nullptr},
                      // Windows file names ignore case.
                      ClashCase{"upper_and_lower_case", "README", "TXT", "readme", "txt",
                                testingWindowsHost() ? "README.TXT" : nullptr}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.what); });

TEST(Extraction, EntryWithoutUsableNameIsReportedAndSkipped) {
  Fat12Volume v;
  v.addFile("", "", toBytes("no name"));  // bytes 0 and 8 are spaces
  v.addFile(".", "", toBytes("dot"));
  v.addFile("..", "", toBytes("dotdot"));
  v.addFile("GOOD", "TXT", toBytes("good"));
  Fat12Volume second;
  second.addFile("SECOND", "TXT", toBytes("second"));
  ExtractRun r = extractVolumes({v, second});
  EXPECT_EQ(r.run.status, 1);
  EXPECT_EQ(r.run.out, hostLines("                    7 1995/04/02 12:00:00 A    \n"
                                 ".                   3 1995/04/02 12:00:00 A    \n"
                                 "..                  6 1995/04/02 12:00:00 A    \n"
                                 "GOOD.TXT            4 1995/04/02 12:00:00 A    \n"
                                 "SECOND.TXT          6 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.run.err, hostLines(kWriteFailureText + kWriteFailureText + kWriteFailureText));
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files["GOOD.TXT"], toBytes("good"));
  EXPECT_EQ(r.files["SECOND.TXT"], toBytes("second"));
}

TEST(Extraction, NameTakenByADirectoryIsReportedAndSkipped) {
  Fat12Volume v;
  v.addFile("TAKEN", "", toBytes("x"));
  v.addFile("FREE", "", toBytes("y"));
  ScratchDir cwd;
  ASSERT_EQ(mkdir(cwd.file("TAKEN").c_str(), 0700), 0);
  RunResult r = runOnImage(buildImage({v.toDisk()}), cwd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(cwd.files()["FREE"], toBytes("y"));
}

class Timestamps : public ::testing::Test {
 protected:
  ScopedTimeZone zone_{"UTC"};
};

TEST_F(Timestamps, FileGetsTheEntryDateAndTime) {
  Fat12Volume v;
  int dated = v.addFile("DATED", "", toBytes("d"));
  v.setEntry(dated, [] {
    EntryLayout e;
    e.name = "DATED";
    e.date = static_cast<uint16_t>(((2001 - 1980) << 9) | (2 << 5) | 3);  // 2001-02-03
    e.time = static_cast<uint16_t>((4 << 11) | (5 << 5) | (58 / 2));      // 04:05:58
    e.firstCluster = 2;
    e.size = 1;
    return e;
  }());
  EntryLayout bad;
  bad.name = "BADDATE";
  bad.date = 0;  // month 0: no real date
  v.addEntry(bad);

  ScratchDir cwd;
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(runOnImage(buildImage({v.toDisk()}), cwd).status, 0);

  struct stat st;
  ASSERT_EQ(stat(cwd.file("DATED").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 981173158);  // 2001-02-03 04:05:58 UTC
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);   // the entry's whole second, nothing more
  ASSERT_EQ(stat(cwd.file("BADDATE").c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before - 1);
  EXPECT_LE(st.st_mtime, std::time(nullptr) + 1);
}

// Dates past 2038, where a signed 32-bit time ends, and past 2106, where an
// unsigned one ends, up to the last a FAT entry holds, are the files' own
// times on every host, a 32-bit one too.
TEST_F(Timestamps, DatesPast2038AreKept) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    long long seconds;  // since 1970-01-01 00:00:00 UTC
  };
  const Case cases[] = {
      {"Y2038A", 2038, 1, 19, 3, 14, 6, 2147483646LL},    // the last signed 32-bit even second
      {"Y2038B", 2038, 1, 19, 3, 14, 8, 2147483648LL},    // 2^31
      {"Y2106", 2106, 2, 7, 6, 28, 16, 4294967296LL},     // 2^32
      {"Y2107", 2107, 12, 31, 23, 59, 58, 4354819198LL},  // the last FAT date and time
  };
  Fat12Volume v;
  for (const Case& c : cases) {
    EntryLayout e;
    e.name = c.name;
    e.date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
    e.time = static_cast<uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
    v.addEntry(e);
  }

  ScratchDir cwd;
  ASSERT_EQ(runOnImage(buildImage({v.toDisk()}), cwd).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st;
    ASSERT_EQ(stat(cwd.file(c.name).c_str(), &st), 0);
    EXPECT_EQ(static_cast<long long>(st.st_mtime), c.seconds);
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
