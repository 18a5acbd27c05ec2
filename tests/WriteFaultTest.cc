// A file that cannot be written to the end: the disk fills up (a file-size
// limit, an injected ENOSPC), the device fails (EIO), the host refuses
// (EPERM), at the first write of a file, at a later write of a fragmented
// one, at its close, or when its replacement takes the name. A file that
// was to replace an old copy never costs that copy; one written under a
// free name stays as far as it was written. A failed write or close ends
// the run; a refused replacement only skips its entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

enum class Stage { kWrite, kClose, kRename };

struct WriteFaultCase {
  std::string what;
  std::vector<int> clusters;  // chain of the 2500-byte file PART.DAT
  Stage stage;
  // Failure by a file-size limit of this many bytes, or else by strace
  // failing the `when`-th call of the stage on PART.DAT's file with `error`.
  unsigned limit;
  const char* error;
  int when;
  bool oldCopy;         // PART.DAT is there before the run
  bool lineEnded;       // PART.DAT's listing line was ended before the failure
  std::size_t written;  // bytes the host took before the failure
};

void PrintTo(const WriteFaultCase& k, std::ostream* os) { *os << k.what; }

const char kOldCopy[] = "old copy of PART.DAT";

// The rows, each with and without an old copy. PART.DAT's 2500 bytes are
// 1024 + 1024 + 452: adjoining clusters go out in one write, a fragmented
// chain {2, 4, 6} in three (cluster 2, cluster 4, and after the line end
// the last part from cluster 6); {2, 3, 6} in two.
std::vector<WriteFaultCase> writeFaultCases() {
  std::vector<WriteFaultCase> base = {
      {"limit_in_the_first_clusters", {2, 3, 4}, Stage::kWrite, 1000, "", 0, false, false, 1000},
      {"limit_after_the_first_clusters", {2, 3, 4}, Stage::kWrite, 2048, "", 0, false, true, 2048},
      {"limit_in_the_last_part", {2, 3, 4}, Stage::kWrite, 2200, "", 0, false, true, 2200},
      {"limit_in_the_first_clusters_apart",
       {2, 3, 6},
       Stage::kWrite,
       1000,
       "",
       0,
       false,
       false,
       1000},
      {"limit_after_the_first_clusters_apart",
       {2, 3, 6},
       Stage::kWrite,
       2048,
       "",
       0,
       false,
       true,
       2048},
      {"limit_in_the_last_part_apart", {2, 3, 6}, Stage::kWrite, 2200, "", 0, false, true, 2200},
  };
  for (const char* error : {"ENOSPC", "EIO", "EPERM"}) {
    std::string e = error;
    base.push_back(
        {e + "_whole_file_at_once", {2, 3, 4}, Stage::kWrite, 0, error, 1, false, false, 0});
    base.push_back({e + "_first_write_of_a_fragmented_file",
                    {2, 4, 6},
                    Stage::kWrite,
                    0,
                    error,
                    1,
                    false,
                    false,
                    0});
    base.push_back({e + "_middle_write_of_a_fragmented_file",
                    {2, 4, 6},
                    Stage::kWrite,
                    0,
                    error,
                    2,
                    false,
                    false,
                    1024});
    base.push_back({e + "_last_write_of_a_fragmented_file",
                    {2, 4, 6},
                    Stage::kWrite,
                    0,
                    error,
                    3,
                    false,
                    true,
                    2048});
    base.push_back({e + "_close", {2, 3, 4}, Stage::kClose, 0, error, 1, false, true, 2500});
  }
  std::vector<WriteFaultCase> cases;
  for (WriteFaultCase k : base) {
    k.oldCopy = false;
    cases.push_back(k);
    k.oldCopy = true;
    k.what += "_replacing";
    cases.push_back(k);
  }
  // Only a replacement is renamed: a name that is free never meets it.
  for (const char* error : {"EPERM", "EBUSY", "EACCES", "EIO"}) {
    cases.push_back({std::string(error) + "_rename_replacing",
                     {2, 3, 4},
                     Stage::kRename,
                     0,
                     error,
                     1,
                     true,
                     true,
                     2500});
  }
  return cases;
}

class WriteFault : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteFault, NeverCostsTheOldCopy) {
  const WriteFaultCase& k = GetParam();
  RunOptions options;
  std::string strace;
  if (k.limit == 0) {
    if (!testingNativeProcess())
      GTEST_SKIP() << "dimcut runs under a wrapper strace cannot see into";
    strace = findTool("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }

  Bytes data = patternBytes(2500, 3);
  Fat12Volume first, second;
  first.addFile("PART", "DAT", data, k.clusters);
  first.addFile("NEXT", "TXT", toBytes("next"));
  second.addFile("DISK2", "TXT", toBytes("disk2"));
  ScratchDir input;
  input.write("image.d88", buildImage({first.toDisk(), second.toDisk()}));
  std::vector<std::string> args = {input.file("image.d88")};

  if (k.limit != 0) {
    // SIGXFSZ stays at its default: a write past the limit must fail as an
    // ordinary write, not end the process.
    options.fileSizeLimit = k.limit;
    options.fileSizeSignalIgnored = testingWindowsHost();
  } else {
    const char* syscall = k.stage == Stage::kWrite   ? "write"
                          : k.stage == Stage::kClose ? "close"
                                                     : "rename";
    int when = k.when;
    if (k.stage != Stage::kRename) {
      // Which call of the run that is, found in a run without faults set up
      // alike: the replacement's temporary name holds the entry's name.
      ScratchDir dry;
      if (k.oldCopy) dry.write("PART.DAT", toBytes(kOldCopy));
      when = callOnFile(strace, args, dry.path(), syscall, "PART.DAT", k.when);
      ASSERT_GT(when, 0);
    }
    options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    options.wrapper = {
        strace,
        "-o",
        "/dev/null",
        "-e",
        std::string("trace=") + syscall,
        "-e",
        std::string("inject=") + syscall + ":error=" + k.error + ":when=" + std::to_string(when)};
  }
  ScratchDir cwd;
  if (k.oldCopy) cwd.write("PART.DAT", toBytes(kOldCopy));
  RunResult r = runDimcut(args, cwd.path(), options);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  std::string line = "PART.DAT         2500 1995/04/02 12:00:00 A    ";
  std::map<std::string, Bytes> expected;
  if (k.oldCopy) {
    expected["PART.DAT"] = toBytes(kOldCopy);
  } else {
    expected["PART.DAT"] = Bytes(data.begin(), data.begin() + k.written);
  }
  if (k.stage == Stage::kRename) {
    // Only this entry is skipped: the run goes on.
    EXPECT_EQ(r.out, hostLines(line + "\n" + "NEXT.TXT            4 1995/04/02 12:00:00 A    \n" +
                               "DISK2.TXT           5 1995/04/02 12:00:00 A    \n"));
    expected["NEXT.TXT"] = toBytes("next");
    expected["DISK2.TXT"] = toBytes("disk2");
  } else {
    // The run ends: neither the next entry nor the next disk is touched.
    EXPECT_EQ(r.out, hostLines(k.lineEnded ? line + "\n" : line));
  }
  // Nothing else: no temporary name is left.
  EXPECT_EQ(cwd.files(), expected);
}

INSTANTIATE_TEST_SUITE_P(Output, WriteFault, ::testing::ValuesIn(writeFaultCases()),
                         [](const ::testing::TestParamInfo<WriteFaultCase>& info) {
                           return info.param.what;
                         });

// The old copy may be the run's own: a later disk's file of the same name
// that cannot be written whole leaves the earlier disk's file as it was.
TEST(Output, AFailedReplacementKeepsTheEarlierDisksFile) {
  Bytes small = patternBytes(500, 1), large = patternBytes(2500, 2);
  Fat12Volume first, second;
  first.addFile("PART", "DAT", small);
  second.addFile("PART", "DAT", large);
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({first.toDisk(), second.toDisk()}));
  RunOptions options;
  options.fileSizeLimit = 1000;
  options.fileSizeSignalIgnored = testingWindowsHost();
  RunResult r = runDimcut({input.file("image.d88")}, cwd.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(cwd.files(), (std::map<std::string, Bytes>{{"PART.DAT", small}}));
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
