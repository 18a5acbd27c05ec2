// The command line as a user meets it: arguments, messages, exit status,
// the listing and the files left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "tests/support/CliRunner.h"
#include "tests/support/ImageBuilder.h"

namespace dimcut {
namespace testing {
namespace {

TEST(CommandLine, WrongArgumentCountPrintsUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.d88", "b.d88"}, {"a.d88", "b.d88", "c.d88"}}) {
    SCOPED_TRACE(args.size());
    ScratchDir cwd;
    cwd.write("a.d88", buildImage({Fat12Volume().toDisk()}));
    RunResult r = runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, hostLines(kUsageText));
    EXPECT_EQ(cwd.files().size(), 1u);
  }
}

TEST(CommandLine, UnopenableImageIsReported) {
  ScratchDir cwd;
  for (const std::string& path : {cwd.file("missing.d88"), cwd.path()}) {
    SCOPED_TRACE(path);
    RunResult r = runDimcut({path}, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, hostLines(kOpenFailureText));
  }
  EXPECT_TRUE(cwd.files().empty());
}

TEST(CommandLine, ImageWithoutDisksEndsQuietly) {
  for (std::size_t size : {0u, 100u, 687u}) {
    SCOPED_TRACE(size);
    ExtractRun r = extractImage(Bytes(size, 0));
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(r.run.err, "");
    EXPECT_TRUE(r.files.empty());
  }
}

TEST(CommandLine, ListsEveryDiskInOrderWithoutSeparator) {
  std::vector<DiskSpec> disks;
  for (const char* name : {"ZERO", "ONE", "TWO"}) {
    Fat12Volume v;
    v.addFile(name, "TXT", toBytes(name));
    disks.push_back(v.toDisk());
  }
  ExtractRun r = extractImage(buildImage(disks));
  EXPECT_EQ(r.run.status, 0);
  EXPECT_EQ(r.run.out, hostLines("ZERO.TXT            4 1995/04/02 12:00:00 A    \n"
                                 "ONE.TXT             3 1995/04/02 12:00:00 A    \n"
                                 "TWO.TXT             3 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files["ONE.TXT"], toBytes("ONE"));
}

// One directory entry and the exact listing line it gives.
struct LineCase {
  const char* what;
  EntrySpec entry;
  const char* line;
};

void PrintTo(const LineCase& k, std::ostream* os) { *os << k.what; }

class ListingLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLine, IsPrintedExactly) {
  Fat12Volume v;
  EntrySpec e = GetParam().entry;
  v.setFat(2, 0xFFF);
  e.firstCluster = 2;
  v.addEntry(e);
  ExtractRun r = extractImage(buildImage({v.toDisk()}));
  EXPECT_EQ(r.run.out, hostLines(GetParam().line));
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
}

EntrySpec entry(const char* name, const char* ext, uint8_t attributes, uint16_t date, uint16_t time,
                int32_t size) {
  EntrySpec e;
  e.name = name;
  e.ext = ext;
  e.attributes = attributes;
  e.date = date;
  e.time = time;
  e.size = size;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ListingLine,
    ::testing::Values(
        LineCase{"file", entry("README", "TXT", 0x20, 0x1E82, 0x6000, 1234),
                 "README.TXT       1234 1995/04/02 12:00:00 A    \n"},
        LineCase{"directory", entry("DOCS", "", 0x10, 0x2A21, 0x8A5D, 0),
                 "DOCS                0 2001/01/01 17:18:58 D    \n"},
        LineCase{"label", entry("MYDISK", "", 0x08, 0x1E82, 0x6000, 0),
                 "MYDISK              0 1995/04/02 12:00:00 V    \n"},
        LineCase{"archive and read-only", entry("A", "B", 0x21, 0x1E82, 0x6000, 5),
                 "A.B                 5 1995/04/02 12:00:00 A R   \n"},
        LineCase{"read-only alone", entry("A", "B", 0x01, 0x1E82, 0x6000, 5),
                 "A.B                 5 1995/04/02 12:00:00 R   \n"},
        LineCase{"no attributes", entry("A", "B", 0x00, 0x1E82, 0x6000, 5),
                 "A.B                 5 1995/04/02 12:00:00    \n"},
        LineCase{"every letter", entry("ALL", "", 0x3F, 0x1E82, 0x6000, 0),
                 "ALL                 0 1995/04/02 12:00:00 A D V S H R   \n"},
        LineCase{"system and hidden", entry("IO", "SYS", 0x06, 0x1E82, 0x6000, 7),
                 "IO.SYS              7 1995/04/02 12:00:00 S H    \n"},
        LineCase{"bits 0x40 and 0x80 ignored", entry("X", "", 0xC0, 0x1E82, 0x6000, 1),
                 "X                   1 1995/04/02 12:00:00    \n"},
        LineCase{"zero date and time", entry("Z", "", 0x20, 0x0000, 0x0000, 0),
                 "Z                   0 1980/00/00 00:00:00 A    \n"},
        LineCase{"largest fields", entry("MAX", "", 0x20, 0xFFFF, 0xFFFF, 0),
                 "MAX                 0 2107/15/31 31:63:62 A    \n"},
        LineCase{"size wider than eight columns", entry("BIG", "", 0x20, 0x1E82, 0x6000, 123456789),
                 "BIG          123456789 1995/04/02 12:00:00 A    \n"},
        LineCase{"negative size", entry("NEG", "", 0x20, 0x1E82, 0x6000, -5),
                 "NEG                -5 1995/04/02 12:00:00 A    \n"},
        LineCase{"full eight and three", entry("ABCDEFGH", "IJK", 0x20, 0x1E82, 0x6000, 0),
                 "ABCDEFGH.IJK        0 1995/04/02 12:00:00 A    \n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(CommandLine, DeletedEntriesAreSkippedAndZeroEndsTheDirectory) {
  Fat12Volume v;
  v.addFile("FIRST", "TXT", toBytes("1"));
  v.addFile("GONE", "TXT", toBytes("2"));
  v.addFile("SECOND", "TXT", toBytes("3"));
  v.entry(1)[0] = 0xE5;
  v.entry(3)[0] = 0x00;  // ends the directory: the entry after it is never read
  v.setEntry(4, entry("HIDDEN", "TXT", 0x20, 0x1E82, 0x6000, 0));
  ExtractRun r = extractImage(buildImage({v.toDisk()}));
  EXPECT_EQ(r.run.out, hostLines("FIRST.TXT           1 1995/04/02 12:00:00 A    \n"
                                 "SECOND.TXT          1 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(CommandLine, FirstEntryZeroListsNothingForThatDisk) {
  Fat12Volume empty;
  Fat12Volume full;
  full.addFile("AFTER", "TXT", toBytes("x"));
  ExtractRun r = extractImage(buildImage({empty.toDisk(), full.toDisk()}));
  EXPECT_EQ(r.run.out, hostLines("AFTER.TXT           1 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.run.status, 0);
}

class WriteFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
  }
};

TEST_F(WriteFailure, OnAWholeClusterLeavesTheLineOpenAndStopsTheRun) {
  Fat12Volume first;
  first.addFile("OK", "TXT", toBytes("fine"));
  first.addFile("BIG", "DAT", patternBytes(5000, 1));
  first.addFile("LATER", "TXT", toBytes("never"));
  Fat12Volume second;
  second.addFile("DISK2", "TXT", toBytes("never"));
  ScratchDir cwd;
  ASSERT_EQ(symlink("/dev/full", cwd.file("BIG.DAT").c_str()), 0);

  RunResult r = runOnImage(buildImage({first.toDisk(), second.toDisk()}), cwd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, hostLines("OK.TXT              4 1995/04/02 12:00:00 A    \n"
                             "BIG.DAT          5000 1995/04/02 12:00:00 A    "));
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  std::map<std::string, Bytes> files = cwd.files();
  EXPECT_EQ(files.size(), 2u);  // OK.TXT and the link; nothing of later entries or disk 2
  EXPECT_EQ(files["OK.TXT"], toBytes("fine"));
}

TEST_F(WriteFailure, OnTheLastPartComesAfterTheLineEnd) {
  Fat12Volume v;
  v.addFile("SMALL", "TXT", toBytes("tiny"));
  v.addFile("NEXT", "TXT", toBytes("never"));
  ScratchDir cwd;
  ASSERT_EQ(symlink("/dev/full", cwd.file("SMALL.TXT").c_str()), 0);

  RunResult r = runOnImage(buildImage({v.toDisk()}), cwd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, hostLines("SMALL.TXT           4 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(cwd.files().count("NEXT.TXT"), 0u);
}

struct PartialWriteCase {
  const char* what;
  std::vector<int> clusters;  // chain of a 2500-byte file: 2048 bytes, then 452
  rlim_t limit;               // file size at which the host stops writing
  bool lineEnded;
};

// A disk that fills up part way through a file: the host takes some bytes
// and refuses the rest. Where that happens decides whether the listing line
// was ended first, whether the clusters before the last one are written
// together with the last part or apart from it.
class PartialWrite : public ::testing::TestWithParam<PartialWriteCase> {};

TEST_P(PartialWrite, EndsTheLineOnlyOnceTheClustersBeforeTheLastAreWritten) {
  const PartialWriteCase& c = GetParam();
  Fat12Volume v;
  Bytes data = patternBytes(2500, 3);
  v.addFile("PART", "DAT", data, c.clusters);
  v.addFile("NEXT", "TXT", toBytes("never"));
  ScratchDir input;
  input.write("image.d88", buildImage({v.toDisk()}));
  ScratchDir cwd;

  // The child inherits the limit and the ignored signal, so a write past
  // the limit fails with EFBIG instead of ending the process.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < c.limit) GTEST_SKIP() << "file size limit";
  struct rlimit low = old;
  low.rlim_cur = c.limit;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  RunResult r = runDimcut({input.file("image.d88")}, cwd.path());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(r.status, 1);
  std::string line = "PART.DAT         2500 1995/04/02 12:00:00 A    ";
  EXPECT_EQ(r.out, hostLines(c.lineEnded ? line + "\n" : line));
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  std::map<std::string, Bytes> files = cwd.files();
  EXPECT_EQ(files.count("NEXT.TXT"), 0u);
  EXPECT_EQ(files["PART.DAT"], Bytes(data.begin(), data.begin() + c.limit));
}

INSTANTIATE_TEST_SUITE_P(
    WriteFailure, PartialWrite,
    ::testing::Values(PartialWriteCase{"in_the_first_clusters", {2, 3, 4}, 1000, false},
                      PartialWriteCase{"after_the_first_clusters", {2, 3, 4}, 2048, true},
                      PartialWriteCase{"in_the_last_part", {2, 3, 4}, 2200, true},
                      PartialWriteCase{"in_the_first_clusters_apart", {2, 3, 6}, 1000, false},
                      PartialWriteCase{"after_the_first_clusters_apart", {2, 3, 6}, 2048, true},
                      PartialWriteCase{"in_the_last_part_apart", {2, 3, 6}, 2200, true}),
    [](const ::testing::TestParamInfo<PartialWriteCase>& info) {
      return std::string(info.param.what);
    });

TEST(CommandLine, AnEntryNamedLikeTheImageNeverReplacesIt) {
  Fat12Volume first;
  first.addFile("GAMES", "D88", toBytes("would destroy the image"));
  first.addFile("ONE", "TXT", toBytes("one"));
  Fat12Volume second;
  second.addFile("TWO", "TXT", toBytes("two"));
  Bytes image = buildImage({first.toDisk(), second.toDisk()});
  ScratchDir cwd;
  cwd.write("GAMES.D88", image);
  ASSERT_EQ(link(cwd.file("GAMES.D88").c_str(), cwd.file("LINKED.D88").c_str()), 0);

  // Named directly, and through another link to the same file.
  for (const char* path : {"GAMES.D88", "LINKED.D88"}) {
    SCOPED_TRACE(path);
    RunResult r = runDimcut({path}, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, hostLines(kWriteFailureText));
    EXPECT_EQ(r.out, hostLines("GAMES.D88          23 1995/04/02 12:00:00 A    \n"
                               "ONE.TXT             3 1995/04/02 12:00:00 A    \n"
                               "TWO.TXT             3 1995/04/02 12:00:00 A    \n"));
    std::map<std::string, Bytes> files = cwd.files();
    EXPECT_EQ(files["GAMES.D88"], image);
    EXPECT_EQ(files["TWO.TXT"], toBytes("two"));
  }
}

TEST(CommandLine, SampleImageExtracts) {
  ScratchDir cwd;
  RunResult r = runDimcut({DIMCUT_SAMPLE_IMAGE}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("STORY.TXT"), std::string::npos);
  EXPECT_EQ(cwd.files().count("DATA.BIN"), 1u);
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
