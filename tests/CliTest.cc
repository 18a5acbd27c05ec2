// The command line as a user meets it: arguments, messages, exit status,
// the listing and the files left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// Arguments after the image are patterns (OptionsTest); without an image
// there is nothing to run.
TEST(CommandLine, WrongArgumentsPrintUsage) {
  // The first element spells out its type so the compiler can deduce the list's element type from
  // it; a bare {} there would give it nothing to go by. The second case has options but no image.
  // In the third, -x takes a.d88 as its pattern, which again leaves no image.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-l", "-r"}, {"-x", "a.d88"}}) {
    SCOPED_TRACE(args.size());
    ScratchDir cwd;
    // The image really is there, so a run that took a.d88 for its operand would list or extract it
    // instead of printing the usage.
    cwd.write("a.d88", buildImage({Fat12Volume().toDisk()}));
    RunResult r = runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, hostLines(kUsageText));
    // The count stays at the one image written above: a usage error must leave no files behind.
    EXPECT_EQ(cwd.files().size(), 1u);
  }
}

TEST(CommandLine, HelpAndVersionOnlyAsTheSingleArgument) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  ScratchDir cwd;
  // Files of those names are images like any other when named as paths.
  cwd.write("--help", buildImage({}));
  // Ten bytes are too few for a disk header, so a run that takes this file as an image finds no
  // disk and ends with status 0 and no output. That tells it apart from the version text.
  cwd.write("--version", Bytes(10, 0));
  for (const Case& c : {
           // The version is joined by literal concatenation, so DIMCUT_VERSION has to be a string
           // literal.
           Case{{"--version"}, 0, "dimcut " DIMCUT_VERSION "\n", ""},
           Case{{"--help", "x.d88"}, 1, "", kUsageText},
           Case{{"x.d88", "--version"}, 1, "", kUsageText},
           Case{{"./--help"}, 0, "", ""},
           Case{{"./--version"}, 0, "", ""},
           Case{{"-h", "x.d88"}, 1, "", kUsageText},
       }) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = runDimcut(c.args, cwd.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, hostLines(c.out));
    EXPECT_EQ(r.err, hostLines(c.err));
  }
  RunResult help = runDimcut({"--help"}, cwd.path());
  EXPECT_EQ(help.status, 0);
  // -h alone is --help, unless a file of that name is there: then it is
  // the image, as it was before -h meant help.
  RunResult shortHelp = runDimcut({"-h"}, cwd.path());
  // No file named -h exists in cwd, so this run takes the help branch; the case further down uses
  // a directory of its own, where the file does exist.
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);
  ScratchDir withFile;
  Fat12Volume v;
  v.addFile("IN", "TXT", toBytes("in\n"));
  withFile.write("-h", buildImage({v.toDisk()}));
  RunResult asImage = runDimcut({"-h"}, withFile.path());
  EXPECT_EQ(asImage.status, 0) << asImage.err;
  // rfind with position 0 can match at the very start alone, so a result of 0 means "begins with".
  EXPECT_EQ(asImage.out.rfind("IN.TXT", 0), 0u) << asImage.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(hostLines(kUsageText), 0), 0u) << "starts with the usage line";
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_TRUE(help.out.find("This build confines each run") != std::string::npos ||
              help.out.find("This build forbids itself to start programs") != std::string::npos ||
              help.out.find("This build does not confine itself") != std::string::npos)
      << "says whether the build confines itself";
  // These are the two files written at the top; none of the runs in this directory may add one.
  EXPECT_EQ(cwd.files().size(), 2u);

  // An answer that cannot be written is a failure like a listing that
  // cannot be written.
  if (access("/dev/full", W_OK) == 0) {
    // Writes to /dev/full fail as if the disk were full, which forces the error without filling
    // one. Hosts that lack the device skip this part.
    RunOptions full;
    full.output = StreamSetup::kFile;
    full.outputFile = "/dev/full";
    RunResult r = runDimcut({"--version"}, cwd.path(), full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  }
}

TEST(CommandLine, UnopenableImageIsReported) {
  ScratchDir cwd;
  // The second path is the scratch directory itself. It exists but is no file, and must give the
  // same message as a missing one.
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
  // 687 is one byte short of the 688-byte disk header, the largest file that still cannot hold
  // one.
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
  ExtractRun r = extractImage(buildImageOfNamedDisks({"ZERO", "ONE", "TWO"}));
  EXPECT_EQ(r.run.status, 0);
  // Each disk holds one file named after it, with the name as its content, hence sizes 4, 3 and 3.
  EXPECT_EQ(r.run.out, hostLines("ZERO.TXT            4 1995/04/02 12:00:00 A    \n"
                                 "ONE.TXT             3 1995/04/02 12:00:00 A    \n"
                                 "TWO.TXT             3 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.run.err, "");
  // Counted before the lookup below, because operator[] on a map inserts a missing key.
  EXPECT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.files["ONE.TXT"], toBytes("ONE"));
}

// One directory entry and the exact listing line it gives.
struct LineCase {
  // Serves both as the printed form of the parameter and, with other characters turned into
  // underscores, as the test's name, so it must stay unique after that change.
  const char* what;
  EntryLayout entry;
  const char* line;
};

// googletest finds this through the argument's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const LineCase& k, std::ostream* os) { *os << k.what; }

class ListingLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLine, IsPrintedExactly) {
  Fat12Volume v;
  EntryLayout e = GetParam().entry;
  // 0xFFF ends the chain at cluster 2, and the entry is pointed there, so every case has a valid
  // chain of one cluster. The size field is left as given, even 123456789, and the run must still
  // end with status 0 and no message.
  v.setFat(2, 0xFFF);
  e.firstCluster = 2;
  v.addEntry(e);
  ExtractRun r = extractImage(buildImage({v.toDisk()}));
  EXPECT_EQ(r.run.out, hostLines(GetParam().line));
  EXPECT_EQ(r.run.err, "");
  EXPECT_EQ(r.run.status, 0);
}

// Leaves firstCluster at its default; a test that needs the entry to have data sets it afterwards.
EntryLayout entry(const char* name, const char* ext, uint8_t attributes, uint16_t date,
                  uint16_t time, int32_t size) {
  EntryLayout e;
  e.name = name;
  e.ext = ext;
  e.attributes = attributes;
  e.date = date;
  e.time = time;
  e.size = size;
  return e;
}

// Date 0x1E82 is 15 << 9 | 4 << 5 | 2: 1980 + 15, month 4, day 2. Time 0x8A5D is 17 << 11 | 18 <<
// 5 | 29, with seconds stored halved: 17:18:58. Fields are printed unchecked, so 0xFFFF gives
// month 15 and 31:63:62. The name takes 12 columns, then a space and the size right-aligned in 8;
// nine digits push the rest one column along. Each letter but R brings a space after it, and three
// spaces close the line, which is why the trailing blanks differ between cases.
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
      // Test names may hold letters, digits and underscores, so "read-only alone" becomes
      // read_only_alone. The cast is needed because isalnum is undefined for negative char values.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(CommandLine, DeletedEntriesAreSkippedAndZeroEndsTheDirectory) {
  Fat12Volume v;
  v.addFile("FIRST", "TXT", toBytes("1"));
  v.addFile("GONE", "TXT", toBytes("2"));
  v.addFile("SECOND", "TXT", toBytes("3"));
  // Entry 1 is GONE.TXT, as files fill the directory from index 0. 0xE5 in the first byte is FAT's
  // mark for a deleted entry; the scan must step over it and still reach SECOND.TXT.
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
  // The disk with the empty directory comes first, so the end of one directory must not end the
  // walk over the disks.
  ExtractRun r = extractImage(buildImage({empty.toDisk(), full.toDisk()}));
  EXPECT_EQ(r.run.out, hostLines("AFTER.TXT           1 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.run.status, 0);
}

TEST(CommandLine, AnEntryNamedLikeTheImageNeverReplacesIt) {
  Fat12Volume first;
  first.addFile("GAMES", "D88", toBytes("would destroy the image"));
  first.addFile("ONE", "TXT", toBytes("one"));
  Fat12Volume second;
  second.addFile("TWO", "TXT", toBytes("two"));
  Bytes image = buildImage({first.toDisk(), second.toDisk()});
  ScratchDir cwd;
  cwd.write("GAMES.D88", image);
  // A hard link gives one file two names. When the run is given LINKED.D88, the entry GAMES.D88
  // still leads to the image, so comparing names would not be enough to protect it.
  ASSERT_EQ(link(cwd.file("GAMES.D88").c_str(), cwd.file("LINKED.D88").c_str()), 0);

  // Named directly, and through another link to the same file.
  for (const char* path : {"GAMES.D88", "LINKED.D88"}) {
    SCOPED_TRACE(path);
    RunResult r = runDimcut({path}, cwd.path());
    // The refused entry fails the run but does not stop it: it is still listed, and the later
    // entries and the second disk are extracted.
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

// An image file past 4 GiB (sparse), whose size fits no 32-bit offset,
// opens and is known as the image on every host, a 32-bit one too: its
// disks within the first 2 GiB are read, the second one ending just below
// the 2 GiB mark, and run in its own directory it is never replaced by an
// entry of its name.
TEST(CommandLine, AnImagePastFourGigabytesIsReadAndKept) {
  // Stays below 0x7FFFFFFF, so it fits a 32-bit long and fseek can reach it on every host.
  const long secondAt = 0x7FF00000;  // 2 GiB - 1 MiB
  Fat12Volume first;
  first.addFile("FIRST", "TXT", toBytes("first"));
  first.addFile("BIG", "D88", toBytes("would destroy the image"));
  Fat12Volume second;
  second.addFile("SECOND", "TXT", toBytes("second"));
  Bytes head = buildImage({first.toDisk()});
  // The next disk is found by adding this size to the disk's start. Setting it to secondAt makes
  // the reader jump over the gap straight to the second disk.
  setLe32(head, 28, static_cast<uint32_t>(secondAt));  // the first disk's size
  DiskLayout last = second.toDisk();
  // 0x7FF00000 + 0x100000 = 0x80000000, one more than a signed 32-bit offset can hold.
  last.diskSizeField = 0x100000;  // leads past 2 GiB: no third disk is looked for
  Bytes tail = buildImage({last});

  ScratchDir cwd;
  const std::string path = cwd.file("BIG.D88");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), f), head.size());
  // Seeking past the end and writing there leaves a hole, so the gap of nearly 2 GiB takes next to
  // no disk space where the file system supports sparse files.
  ASSERT_EQ(std::fseek(f, secondAt, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
  ASSERT_EQ(std::fclose(f), 0);
  // Lengthens the file without writing data, after fclose has flushed the tail. The size needs
  // more than 32 bits, hence the LL literal.
  ASSERT_EQ(truncate(path.c_str(), 0x100100000LL), 0);  // 4 GiB + 1 MiB

  RunResult r = runDimcut({"BIG.D88"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(r.out, hostLines("FIRST.TXT           5 1995/04/02 12:00:00 A    \n"
                             "BIG.D88            23 1995/04/02 12:00:00 A    \n"
                             "SECOND.TXT          6 1995/04/02 12:00:00 A    \n"));
  // Read one by one, since files() returns the contents of what is in the directory and would load
  // the image of over 4 GiB too.
  EXPECT_EQ(readFile(cwd.file("FIRST.TXT")), toBytes("first"));
  EXPECT_EQ(readFile(cwd.file("SECOND.TXT")), toBytes("second"));
  // The image is unchanged, from its first disk header on.
  f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Comparing as many bytes as the head holds is enough: had the 23-byte entry BIG.D88 been
  // written over the image, its text would stand where the header was.
  Bytes start(head.size());
  EXPECT_EQ(std::fread(start.data(), 1, start.size(), f), start.size());
  std::fclose(f);
  EXPECT_EQ(start, head);
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
