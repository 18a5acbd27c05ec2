// -p (--stdout): the bytes of the files taken, in the order of the walk, on
// standard output and nothing else there; nothing is created, names do not
// matter, and a write that fails ends the run with the message and
// status 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// Bytes a text stream would change: line ends of both kinds, a Ctrl-Z, a
// NUL.
const Bytes kRawBytes = toBytes(std::string("one\nline\r\nend\x1a\0tail", 19));

// Two disks: A.TXT, ".", (which gets no file name), DOCS/IN.BIN and
// B.BIN on the first, A.TXT again on the second.
Bytes streamImage() {
  Fat12Volume first;
  first.addFile("A", "TXT", kRawBytes);
  first.addFile(".", "", toBytes("no name"));
  first.addSubdirectory(0, "DOCS", 100);
  first.addFileIn(100, "IN", "BIN", patternBytes(3000, 7));
  first.addFile("B", "BIN", patternBytes(5000, 1), {20, 10, 30, 31, 32});  // fragmented
  Fat12Volume second;
  second.addFile("A", "TXT", toBytes("second A\n"));
  return buildImage({first.toDisk(), second.toDisk()});
}

Bytes joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class StandardOutput : public ::testing::Test {
 protected:
  void SetUp() override { images_.write("image.d88", streamImage()); }
  RunResult run(std::vector<std::string> args, const RunOptions& options = RunOptions{}) {
    for (std::string& arg : args) {
      if (arg == "IMAGE") arg = images_.file("image.d88");
    }
    return runDimcut(args, cwd_.path(), options);
  }

  ScratchDir images_;
  ScratchDir cwd_;
};

TEST_F(StandardOutput, GivesTheChosenFilesBytesInOrder) {
  struct Case {
    std::vector<std::string> args;
    Bytes out;
  };
  const Bytes second = toBytes("second A\n");
  const Case cases[] = {
      {{"-p", "IMAGE"}, joined({kRawBytes, toBytes("no name"), patternBytes(5000, 1), second})},
      {{"IMAGE", "--stdout", "-r"},
       joined(
           {kRawBytes, toBytes("no name"), patternBytes(3000, 7), patternBytes(5000, 1), second})},
      {{"-pr", "IMAGE", "*.bin"}, joined({patternBytes(3000, 7), patternBytes(5000, 1)})},
      {{"-pr", "-x", "docs", "-x", "a.*", "IMAGE"},
       joined({toBytes("no name"), patternBytes(5000, 1)})},
      {{"-pq", "IMAGE", "a.txt"}, joined({kRawBytes, second})},
      {{"-p", "--images", "IMAGE", "IMAGE", "-i", "B.BIN"},
       joined({patternBytes(5000, 1), patternBytes(5000, 1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(toBytes(r.out) == c.out) << r.out.size() << " bytes";
    EXPECT_TRUE(cwd_.tree().empty());
  }
}

// The bytes are those the extraction writes, damage and all: a chain cut
// short, a missing sector.
TEST_F(StandardOutput, DamagedFilesAsTheyWouldBeWritten) {
  Fat12Volume v;
  v.addFile("CUT", "BIN", patternBytes(4000, 3), {40, 41, 42, 43});
  v.setFat(41, 0);  // the chain runs into a free cluster
  v.addFile("HOLE", "BIN", patternBytes(3000, 4), {50, 51, 52});
  DiskLayout disk = v.toDisk();
  dropSector(disk, clusterPlace(51));
  images_.write("image.d88", buildImage({disk}));

  ScratchDir extracted;
  RunResult written = runDimcut({images_.file("image.d88")}, extracted.path());
  ASSERT_EQ(written.status, 0) << written.err;
  RunResult sent = run({"-p", "-v", "IMAGE"});
  EXPECT_EQ(sent.status, 0);
  EXPECT_TRUE(toBytes(sent.out) ==
              joined({readFile(extracted.file("CUT.BIN")), readFile(extracted.file("HOLE.BIN"))}));
  // -v tells of the damage on standard error, as while extracting.
  EXPECT_NE(sent.err.find("disk 1 HOLE.BIN: track"), std::string::npos) << sent.err;
  EXPECT_NE(sent.err.find("disk 1 CUT.BIN: chain ends"), std::string::npos) << sent.err;
}

// Standard output that takes no bytes: the write-failure message once, at
// the end, and status 1; the run stops at the first file it cannot hand
// on, so a reader that has gone does not leave it reading on.
TEST_F(StandardOutput, OutputThatFailsEndsTheRun) {
  struct Case {
    const char* what;
    StreamSetup setup;
    std::string file;
    const char* reason;  // after the fixed words, on a line of its own
  };
  // Windows (under Wine) refuses a write to a closed or broken stream as
  // access denied, and cannot tell that the stream was closed from the start.
  const bool windows = testingWindowsHost();
  std::vector<Case> cases = {
      {"closed", StreamSetup::kClosed, "",
       windows ? "Permission denied" : "closed when the run began"},
      {"broken pipe", StreamSetup::kBrokenPipe, "", windows ? "Permission denied" : "Broken pipe"}};
  if (access("/dev/full", W_OK) == 0) {
    cases.push_back({"full", StreamSetup::kFile, "/dev/full", "No space left on device"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.output = c.setup;
    options.outputFile = c.file;
    RunResult r = run({"-p", "-r", "IMAGE"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, hostLines(kWriteFailureText + "dimcut: standard output: " + c.reason + "\n"));
    EXPECT_TRUE(cwd_.tree().empty());
  }
  if (!testingNativeProcess()) return;
  std::string strace = findTool("strace");
  if (strace.empty()) return;
  // The first file's write fails: nothing after it is read or written.
  RunOptions options;
  options.output = StreamSetup::kFile;
  options.outputFile = cwd_.file("out.bin");
  options.wrapper = {strace,
                     "-o",
                     "/dev/null",
                     "-e",
                     "trace=write",
                     "-e",
                     "inject=write:error=EIO:when=1",
                     "-P",
                     cwd_.file("out.bin")};
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  RunResult r = run({"-p", "IMAGE"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText + "dimcut: standard output: Input/output error\n"));
  EXPECT_TRUE(readFile(cwd_.file("out.bin")).empty());
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
