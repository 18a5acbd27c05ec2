// What stands around a run in real use: links, FIFOs and devices in the
// working directory, standard streams that are closed, full or broken,
// images arriving through pipes, file-size limits, read errors and
// interrupts. System failures are injected with strace's syscall fault
// injection and resource limits; tests that need a tool say so and skip
// where it is missing or where dimcut runs under a wrapper (Wine) that
// the tool cannot see through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

const char kReadmeLine[] = "README.TXT         12 1995/04/02 12:00:00 A    \n";
const char kNextLine[] = "NEXT.TXT            4 1995/04/02 12:00:00 A    \n";

// One disk with README.TXT and NEXT.TXT.
Bytes readmeImage() {
  Fat12Volume v;
  v.addFile("README", "TXT", toBytes("new contents"));
  v.addFile("NEXT", "TXT", toBytes("next"));
  return buildImage({v.toDisk()});
}

// The regular files of `dir`, and whether anything else is in it.
std::map<std::string, Bytes> regularFiles(const ScratchDir& dir, bool* onlyFiles) {
  std::map<std::string, Bytes> files;
  *onlyFiles = true;
  for (const auto& f : dir.files()) {
    struct stat st;
    if (lstat(dir.file(f.first).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *onlyFiles = false;
    } else {
      files.insert(f);
    }
  }
  return files;
}

// --- What holds an entry's name in the working directory -----------------

struct HolderCase {
  const char* what;
  // Puts something under the name README.TXT in `cwd`; `outside` is a
  // directory beside it with a file notes.txt. False where the host does
  // not allow it (a device node needs root).
  bool (*prepare)(const ScratchDir& cwd, const ScratchDir& outside);
  bool replaced;  // the entry's file takes the name; otherwise it is refused
};

void PrintTo(const HolderCase& k, std::ostream* os) { *os << k.what; }

class NameHolder : public ::testing::TestWithParam<HolderCase> {};

TEST_P(NameHolder, IsReplacedNeverWrittenThrough) {
  const HolderCase& k = GetParam();
  if (testingWindowsHost()) {
    std::string what = k.what;
    if (what == "fifo" || what == "device_node") GTEST_SKIP() << "Windows has no " << what;
    if (what.find("link_to_") == 0 && what != "link_to_a_file_outside") {
      GTEST_SKIP() << "Wine shows a Linux symbolic link as what it leads to, never as a link";
    }
  }
  ScratchDir cwd, outside;
  outside.write("notes.txt", toBytes("notes outside"));
  struct stat before;
  ASSERT_EQ(stat(outside.file("notes.txt").c_str(), &before), 0);
  if (!k.prepare(cwd, outside)) GTEST_SKIP() << "the host does not allow: " << k.what;

  RunOptions options;
  options.timeoutSeconds = 20;  // a FIFO opened for writing would hang
  ScratchDir input;
  input.write("image.d88", readmeImage());
  RunResult r = runDimcut({input.file("image.d88")}, cwd.path(), options);

  ASSERT_FALSE(r.hung);
  EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
  struct stat held;
  ASSERT_EQ(lstat(cwd.file("README.TXT").c_str(), &held), 0);
  if (k.replaced) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Reading a FIFO that was left in place would block.
    ASSERT_TRUE(S_ISREG(held.st_mode));
    EXPECT_EQ(held.st_nlink, 1u);
    EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("new contents"));
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  }
  EXPECT_EQ(readFile(cwd.file("NEXT.TXT")), toBytes("next"));
  // Nothing outside the working directory changed, not even a time.
  struct stat after;
  ASSERT_EQ(stat(outside.file("notes.txt").c_str(), &after), 0);
  EXPECT_EQ(readFile(outside.file("notes.txt")), toBytes("notes outside"));
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(outside.files().size(), 1u);
  // No temporary file is left behind.
  for (const auto& f : cwd.files()) EXPECT_EQ(f.first.find(".dimcut-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, NameHolder,
    ::testing::Values(HolderCase{"old_file",
                                 [](const ScratchDir& cwd, const ScratchDir&) {
                                   cwd.write("README.TXT", Bytes(5000, 'x'));
                                   return true;
                                 },
                                 true},
                      HolderCase{"link_to_a_file_outside",
                                 [](const ScratchDir& cwd, const ScratchDir& outside) {
                                   return symlink(outside.file("notes.txt").c_str(),
                                                  cwd.file("README.TXT").c_str()) == 0;
                                 },
                                 true},
                      HolderCase{"link_to_nothing",
                                 [](const ScratchDir& cwd, const ScratchDir& outside) {
                                   return symlink(outside.file("absent.txt").c_str(),
                                                  cwd.file("README.TXT").c_str()) == 0;
                                 },
                                 true},
                      HolderCase{"link_to_a_directory_outside",
                                 [](const ScratchDir& cwd, const ScratchDir& outside) {
                                   return symlink(outside.path().c_str(),
                                                  cwd.file("README.TXT").c_str()) == 0;
                                 },
                                 true},
                      HolderCase{"hard_link_to_a_file_outside",
                                 [](const ScratchDir& cwd, const ScratchDir& outside) {
                                   return link(outside.file("notes.txt").c_str(),
                                               cwd.file("README.TXT").c_str()) == 0;
                                 },
                                 true},
                      HolderCase{"fifo",
                                 [](const ScratchDir& cwd, const ScratchDir&) {
                                   return mkfifo(cwd.file("README.TXT").c_str(), 0600) == 0;
                                 },
                                 true},
                      HolderCase{"device_node",
                                 [](const ScratchDir& cwd, const ScratchDir&) {
                                   // The null device's numbers: written through, the data
                                   // would vanish.
                                   return mknod(cwd.file("README.TXT").c_str(), S_IFCHR | 0600,
                                                makedev(1, 3)) == 0;
                                 },
                                 true},
                      HolderCase{"directory",
                                 [](const ScratchDir& cwd, const ScratchDir&) {
                                   return mkdir(cwd.file("README.TXT").c_str(), 0700) == 0;
                                 },
                                 false}),
    [](const ::testing::TestParamInfo<HolderCase>& info) { return std::string(info.param.what); });

TEST(Surroundings, ListingAndMessagesInFilesNamedLikeEntriesAreKept) {
  // `dimcut image > README.TXT`, in the directory the files are extracted
  // into.
  if (testingWindowsHost()) {
    GTEST_SKIP() << "Wine cannot tell which file an inherited standard handle writes to";
  }
  Fat12Volume v;
  v.addFile("README", "TXT", toBytes("new contents"));
  v.addFile("NEXT", "TXT", toBytes("next"));
  v.addFile("LAST", "TXT", toBytes("last"));
  ScratchDir cwd, input;
  input.write("image.d88", buildImage({v.toDisk()}));
  RunOptions options;
  options.output = StreamSetup::kFile;
  options.outputFile = cwd.file("README.TXT");
  RunResult r = runDimcut({input.file("image.d88")}, cwd.path(), options);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(readFile(cwd.file("README.TXT")),
            toBytes(hostLines(std::string(kReadmeLine) + kNextLine +
                              "LAST.TXT            4 1995/04/02 12:00:00 A    \n")));
  EXPECT_EQ(readFile(cwd.file("NEXT.TXT")), toBytes("next"));
  EXPECT_EQ(readFile(cwd.file("LAST.TXT")), toBytes("last"));
}

TEST(Surroundings, TwoRunsWritingTheSameNamesLeaveWholeFiles) {
  // Two images with the same names and different contents, extracted at
  // once into one directory: every file must come whole from one of them.
  const int kDisks = 4, kFiles = 20;
  std::vector<DiskLayout> first, second;
  for (int d = 0; d < kDisks; ++d) {
    Fat12Volume a, b;
    for (int f = 0; f < kFiles; ++f) {
      std::string name = "F" + std::to_string(f);
      a.addFile(name, "BIN", patternBytes(15000, 1));
      b.addFile(name, "BIN", patternBytes(15000, 2));
    }
    first.push_back(a.toDisk());
    second.push_back(b.toDisk());
  }
  ScratchDir cwd, input;
  input.write("a.d88", buildImage(first));
  input.write("b.d88", buildImage(second));
  RunResult ra, rb;
  std::thread other([&] { rb = runDimcut({input.file("b.d88")}, cwd.path()); });
  ra = runDimcut({input.file("a.d88")}, cwd.path());
  other.join();

  EXPECT_EQ(ra.status, 0) << ra.err;
  EXPECT_EQ(rb.status, 0) << rb.err;
  bool onlyFiles;
  std::map<std::string, Bytes> files = regularFiles(cwd, &onlyFiles);
  EXPECT_TRUE(onlyFiles);
  EXPECT_EQ(files.size(), static_cast<std::size_t>(kFiles));
  for (const auto& f : files) {
    EXPECT_TRUE(f.second == patternBytes(15000, 1) || f.second == patternBytes(15000, 2))
        << f.first << " is a mix of both images";
  }
}

// A FAT volume mounted through fusefat, removed again at the end.
class FatMount {
 public:
  // Empty where the host cannot mount one; `why` then says why.
  explicit FatMount(std::string* why) {
    for (const char* tool : {"mkfs.fat", "fusefat", "fusermount"}) {
      if (findTool(tool).empty()) {
        *why = std::string(tool) + " is not installed (Debian: dosfstools, fusefat, fuse)";
        return;
      }
    }
    std::string image = volume_.file("fat.img");
    if (!writeBytes(image, Bytes(1 << 20, 0)) ||
        std::system(("mkfs.fat " + image + " >/dev/null 2>&1").c_str()) != 0) {
      *why = "mkfs.fat failed";
      return;
    }
    if (std::system(("fusefat -o rw+ " + image + " " + dir_.path() + " >/dev/null 2>&1").c_str()) !=
        0) {
      *why = "this host does not allow a FUSE mount";
      return;
    }
    mounted_ = true;
  }
  ~FatMount() {
    if (mounted_) std::system(("fusermount -u " + dir_.path()).c_str());
  }
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  bool mounted() const { return mounted_; }
  const ScratchDir& dir() const { return dir_; }

 private:
  ScratchDir volume_, dir_;
  bool mounted_ = false;
};

// A directory that ignores case takes readme.txt and README.TXT for one
// name: the second entry must not replace the first entry's file.
TEST(Surroundings, NamesADirectoryTakesForOneGiveOneFile) {
  if (!testingNativeProcess()) GTEST_SKIP() << "the mount is made for native runs only";
  std::string why;
  FatMount mount(&why);
  if (!mount.mounted()) GTEST_SKIP() << why;
  Fat12Volume v;
  v.addFile("readme", "txt", toBytes("first"));
  v.addFile("README", "TXT", toBytes("second"));
  v.addFile("NEXT", "TXT", toBytes("next"));
  RunResult r = runOnImage(buildImage({v.toDisk()}), mount.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(r.out, hostLines("readme.txt          5 1995/04/02 12:00:00 A    \n"
                             "README.TXT          6 1995/04/02 12:00:00 A    \n"
                             "NEXT.TXT            4 1995/04/02 12:00:00 A    \n"));
  std::map<std::string, Bytes> files = mount.dir().files();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(readFile(mount.dir().file("readme.txt")), toBytes("first"));
  EXPECT_EQ(readFile(mount.dir().file("NEXT.TXT")), toBytes("next"));
}

// A run under a memory limit (ulimit -v). Near the least room a run needs,
// memory runs out at every step in turn: no exception escapes and nothing
// is left half done. A run either succeeds, or fails with its message and
// status 1, every file it leaves whole and the old copy of README.TXT kept
// or replaced whole, or never starts (the loader finds no room).
TEST(Surroundings, MemoryThatRunsOutLeavesNothingHalfDone) {
  if (!testingNativeProcess()) GTEST_SKIP() << "a memory limit would bind the wrapper too";
  Fat12Volume first, second;
  first.addFile("README", "TXT", toBytes("new contents"));
  first.addFile("DATA", "BIN", patternBytes(5000, 7));
  first.addFile("\xc3\xbd\xc4", "TXT", toBytes("kana"));  // ﾃｽﾄ.TXT
  second.addFile("DISK2", "TXT", toBytes("disk2"));
  ScratchDir input;
  input.write("image.d88", buildImage({first.toDisk(), second.toDisk()}));
  const std::map<std::string, Bytes> whole = {
      {"README.TXT", toBytes("new contents")},
      {"DATA.BIN", patternBytes(5000, 7)},
      {"\xef\xbe\x83\xef\xbd\xbd\xef\xbe\x84.TXT", toBytes("kana")},
      {"DISK2.TXT", toBytes("disk2")}};

  auto runWithin = [&](unsigned long kib, ScratchDir& cwd) {
    cwd.write("README.TXT", toBytes("old copy"));
    RunOptions options;
    options.wrapper = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"",
                       "sh"};
    return runDimcut({input.file("image.d88")}, cwd.path(), options);
  };
  // The least limit under which the whole run succeeds.
  unsigned long low = 1024, high = 256 * 1024;
  {
    ScratchDir cwd;
    if (runWithin(high, cwd).status != 0) {
      GTEST_SKIP() << "not for this build: it needs more address space than a limit can test "
                      "(a sanitizer)";
    }
  }
  while (high - low > 16) {
    unsigned long middle = low + (high - low) / 2;
    ScratchDir cwd;
    (runWithin(middle, cwd).status == 0 ? high : low) = middle;
  }
  int failures = 0;
  for (unsigned long kib = high > 2048 ? high - 2048 : 1024; kib < high; kib += 64) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    ScratchDir cwd;
    RunResult r = runWithin(kib, cwd);
    std::map<std::string, Bytes> files = cwd.files();
    if (r.status == 127) {
      // The loader could not map the program: nothing ran.
      EXPECT_EQ(files, (std::map<std::string, Bytes>{{"README.TXT", toBytes("old copy")}}));
      continue;
    }
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
    if (r.status == 1) {
      ++failures;
      EXPECT_TRUE(r.err == kWriteFailureText || r.err == kOpenFailureText) << r.err;
    }
    for (const auto& f : files) {
      if (f.first == "README.TXT" && f.second == toBytes("old copy")) continue;
      auto expected = whole.find(f.first);
      ASSERT_NE(expected, whole.end()) << f.first << " should not be there";
      EXPECT_EQ(f.second, expected->second) << f.first << " is not whole";
    }
  }
  EXPECT_GT(failures, 0) << "no limit made memory run out in the run itself";
}

// --- Standard streams ------------------------------------------------------

struct StreamCase {
  const char* what;
  StreamSetup input, output, error;
  bool listingLost;  // the listing cannot be written: message and status 1
  // The image arrives through standard input ("-") instead of by its path;
  // its copy is then a file open for writing that a closed standard
  // descriptor must not become.
  bool imageThroughInput = false;
};

void PrintTo(const StreamCase& k, std::ostream* os) { *os << k.what; }

class StandardStreams : public ::testing::TestWithParam<StreamCase> {};

// Three disks of 40 entries: more listing than a stream buffer holds, so
// a listing that cannot be written fails part way through the run, where a
// vanished reader would once have ended it.
TEST_P(StandardStreams, NeverDecideTheExtraction) {
  const StreamCase& k = GetParam();
  int closed = (k.input == StreamSetup::kClosed) + (k.output == StreamSetup::kClosed) +
               (k.error == StreamSetup::kClosed);
  if (testingWindowsHost() && closed >= 2) {
    GTEST_SKIP() << "Wine's own loader takes standard descriptors when two of them are closed";
  }
  std::vector<DiskLayout> disks;
  std::map<std::string, Bytes> expected;
  std::string listing;
  for (int d = 0; d < 3; ++d) {
    Fat12Volume v;
    for (int f = 0; f < 40; ++f) {
      std::string name = "D" + std::to_string(d) + "F" + std::to_string(f);
      Bytes data =
          patternBytes(static_cast<std::size_t>(100 + f), static_cast<uint32_t>(d * 40 + f));
      v.addFile(name, "TXT", data);
      expected[name + ".TXT"] = data;
      char line[80];
      std::snprintf(line, sizeof line, "%-12s %8d 1995/04/02 12:00:00 A    \n",
                    (name + ".TXT").c_str(), 100 + f);
      listing += line;
    }
    disks.push_back(v.toDisk());
  }
  ScratchDir cwd, input;
  input.write("image.d88", buildImage(disks));
  RunOptions options;
  options.input = k.input;
  options.output = k.output;
  options.error = k.error;
  std::string image = input.file("image.d88");
  if (k.imageThroughInput) {
    options.inputBytes = readFile(image);
    image = "-";
  }
  RunResult r = runDimcut({image}, cwd.path(), options);

  bool onlyFiles;
  EXPECT_EQ(regularFiles(cwd, &onlyFiles), expected);
  EXPECT_TRUE(onlyFiles);
  EXPECT_EQ(r.status, k.listingLost ? 1 : 0);
  if (k.output == StreamSetup::kCaptured) {
    EXPECT_EQ(r.out, hostLines(listing));
  }
  if (k.error == StreamSetup::kCaptured) {
    EXPECT_EQ(r.err, k.listingLost ? hostLines(kWriteFailureText) : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, StandardStreams,
    ::testing::Values(StreamCase{"input_closed", StreamSetup::kClosed, StreamSetup::kCaptured,
                                 StreamSetup::kCaptured, false},
                      StreamCase{"error_closed", StreamSetup::kNull, StreamSetup::kCaptured,
                                 StreamSetup::kClosed, false},
                      StreamCase{"output_closed", StreamSetup::kNull, StreamSetup::kClosed,
                                 StreamSetup::kCaptured, true},
                      StreamCase{"input_and_output_closed", StreamSetup::kClosed,
                                 StreamSetup::kClosed, StreamSetup::kCaptured, true},
                      StreamCase{"all_three_closed", StreamSetup::kClosed, StreamSetup::kClosed,
                                 StreamSetup::kClosed, true},
                      StreamCase{"output_reader_gone", StreamSetup::kNull, StreamSetup::kBrokenPipe,
                                 StreamSetup::kCaptured, true},
                      StreamCase{"output_closed_image_through_a_pipe", StreamSetup::kCaptured,
                                 StreamSetup::kClosed, StreamSetup::kCaptured, true, true},
                      StreamCase{"output_and_error_closed_image_through_a_pipe",
                                 StreamSetup::kCaptured, StreamSetup::kClosed, StreamSetup::kClosed,
                                 true, true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.what); });

TEST(Surroundings, ListingToAFullDeviceIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this host";
  ScratchDir cwd, input;
  input.write("image.d88", readmeImage());
  RunOptions options;
  options.output = StreamSetup::kFile;
  options.outputFile = "/dev/full";
  RunResult r = runDimcut({input.file("image.d88")}, cwd.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("new contents"));
  EXPECT_EQ(readFile(cwd.file("NEXT.TXT")), toBytes("next"));
}

// --- Images that arrive through a pipe -------------------------------------

TEST(Surroundings, ImageThroughAPipeWorksLikeAFile) {
  Bytes image = readmeImage();
  std::vector<const char*> paths = {"-"};
  if (!testingWindowsHost()) paths.push_back("/dev/stdin");
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    ScratchDir cwd;
    RunOptions options;
    options.input = StreamSetup::kCaptured;
    options.inputBytes = image;
    RunResult r = runDimcut({path}, cwd.path(), options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
    EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("new contents"));
  }
}

// Standard input from a file that the caller has already read in part: the
// image is what follows, exactly as the same bytes arrive through a pipe.
TEST(Surroundings, StandardInputFromAFileIsReadFromWhereItStands) {
  Bytes readme = readmeImage();
  Bytes named = buildImageOfNamedDisks({"ONE", "TWO"});
  struct Case {
    const char* what;
    Bytes before;  // what the caller has read already
    Bytes rest;    // the image that follows
  };
  Bytes both = readme;
  both.insert(both.end(), named.begin(), named.end());
  for (const Case& c :
       {Case{"at_the_start", {}, readme},
        Case{"after_a_header", toBytes("a header of the caller's own"), readme},
        Case{"after_the_first_image", readme, named}, Case{"at_the_end", both, {}}}) {
    SCOPED_TRACE(c.what);
    ScratchDir input, fromFile, fromPipe;
    Bytes file = c.before;
    file.insert(file.end(), c.rest.begin(), c.rest.end());
    input.write("image.d88", file);
    RunOptions options;
    options.input = StreamSetup::kFile;
    options.inputFile = input.file("image.d88");
    options.inputOffset = static_cast<long>(c.before.size());
    RunResult r = runDimcut({"-"}, fromFile.path(), options);

    RunOptions piped;
    piped.input = StreamSetup::kCaptured;
    piped.inputBytes = c.rest;
    RunResult expected = runDimcut({"-"}, fromPipe.path(), piped);
    EXPECT_EQ(r.status, expected.status);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(fromFile.files(), fromPipe.files());
    EXPECT_EQ(fromFile.files().empty(), c.rest.empty());
  }
}

// An image that arrives through a FIFO with a writer: from beside the
// working directory, and from inside it under the name of one of its
// entries, which must not replace the FIFO (the image is protected as what
// its path names, not only as the copy that is read).
TEST(Surroundings, ImageThroughAFifoWithAWriter) {
  if (testingWindowsHost()) GTEST_SKIP() << "Windows has no FIFOs";
  for (bool inWorkingDirectory : {false, true}) {
    SCOPED_TRACE(inWorkingDirectory ? "in the working directory" : "beside it");
    ScratchDir cwd, input;
    std::string fifo = inWorkingDirectory ? cwd.file("README.TXT") : input.file("image.d88");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes image = readmeImage();
    // The writer waits for the reader at most as long as the run may take.
    std::thread writer([&] {
      int fd = -1;
      for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) usleep(10000);
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      for (std::size_t at = 0; at < image.size();) {
        ssize_t n = write(fd, image.data() + at, image.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
    RunOptions options;
    options.timeoutSeconds = 20;
    RunResult r = runDimcut({inWorkingDirectory ? "README.TXT" : fifo}, cwd.path(), options);
    writer.join();
    EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
    EXPECT_EQ(readFile(cwd.file("NEXT.TXT")), toBytes("next"));
    if (inWorkingDirectory) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, hostLines(kWriteFailureText));
      struct stat st;
      ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      for (const auto& f : cwd.files()) EXPECT_EQ(f.first.find(".dimcut-"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(Surroundings, StandardInputThatHoldsNoImage) {
  struct Case {
    const char* what;
    StreamSetup input;
    int status;
    std::string err;
  };
  for (const Case& c : {Case{"empty pipe", StreamSetup::kCaptured, 0, ""},
                        Case{"closed", StreamSetup::kClosed, 1, kOpenFailureText}}) {
    SCOPED_TRACE(c.what);
    ScratchDir cwd;
    RunOptions options;
    options.input = c.input;
    RunResult r = runDimcut({"-"}, cwd.path(), options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, hostLines(c.err));
    EXPECT_TRUE(cwd.files().empty());
  }
}

TEST(Surroundings, PipedImageWithNoTemporaryDirectoryFailsTheOpen) {
  if (testingWindowsHost()) GTEST_SKIP() << "Windows takes its temporary directory elsewhere";
  ScratchDir cwd, temporary;
  RunOptions options;
  options.environment = {"TMPDIR=" + temporary.file("missing")};
  options.input = StreamSetup::kCaptured;
  options.inputBytes = readmeImage();
  RunResult r = runDimcut({"-"}, cwd.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, hostLines(kOpenFailureText));
  EXPECT_TRUE(cwd.files().empty());
}

TEST(Surroundings, FileNamedDashIsReachedAsDotSlashDash) {
  ScratchDir cwd, input;
  input.write("-", readmeImage());
  RunResult r = runDimcut({"./-"}, input.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
}

TEST(Surroundings, ImagePathWithJapaneseCharactersOpens) {
  // On Windows these characters lie outside a Western code page: the path
  // must reach the file through the wide-character API.
  ScratchDir cwd, input;
  std::string dir = input.file("\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0");  // ゲーム
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string image = dir + "/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.d88";  // テスト.d88
  ASSERT_TRUE(writeBytes(image, readmeImage()));
  RunResult r = runDimcut({image}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
}

// --- Tools that inject faults ----------------------------------------------

// Runs dimcut under strace with `injection` (strace's -e inject=...), the
// syscalls traced limited to those on `path` where it is given.
class Injected : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testingNativeProcess())
      GTEST_SKIP() << "dimcut runs under a wrapper strace cannot see into";
    strace_ = findTool("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  }

  // A sanitizer build cannot look for leaks in a traced process.
  static RunOptions untracedLeaks() {
    RunOptions options;
    options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
    return options;
  }

  RunOptions traced(const std::string& syscall, const std::string& injection,
                    const std::string& path = std::string()) const {
    RunOptions options = untracedLeaks();
    options.wrapper = {strace_,
                       "-o",
                       "/dev/null",
                       "-e",
                       "trace=" + syscall,
                       "-e",
                       "inject=" + syscall + ":" + injection};
    if (!path.empty()) {
      options.wrapper.push_back("-P");
      options.wrapper.push_back(path);
    }
    return options;
  }

  // Which call to `syscall` on `path` (counted from 1) is the last one in
  // a run without faults that delivers bytes.
  int lastCallWithBytes(const std::string& syscall, const std::string& path,
                        const std::string& image) const {
    ScratchDir log, cwd;
    RunOptions options = untracedLeaks();
    options.wrapper = {strace_, "-o", log.file("calls"), "-e", "trace=" + syscall, "-P", path};
    runDimcut({image}, cwd.path(), options);
    Bytes calls = readFile(log.file("calls"));
    std::string text(calls.begin(), calls.end());
    int count = 0, last = 0;
    for (std::size_t at = 0; (at = text.find(syscall + "(", at)) != std::string::npos; ++at) {
      ++count;
      std::size_t end = text.find('\n', at);
      std::size_t result = text.rfind("= ", end);
      if (result != std::string::npos && result > at && std::atol(text.c_str() + result + 2) > 0) {
        last = count;
      }
    }
    return last;
  }

  std::string strace_;
};

struct ReadFaultCase {
  const char* what;
  const char* injection;  // what the failing read gives
};

void PrintTo(const ReadFaultCase& k, std::ostream* os) { *os << k.what; }

class ReadFault : public Injected, public ::testing::WithParamInterface<ReadFaultCase> {};

// Three disks; the last read of the image that would deliver bytes fails,
// which lies in the loading of the third disk. The first two are extracted, the third
// is not listed at all.
TEST_P(ReadFault, EndsTheRunBeforeTheDiskIsListed) {
  ScratchDir input;
  input.write("image.d88", buildImageOfNamedDisks({"ONE", "TWO", "THREE"}));
  std::string image = input.file("image.d88");
  int last = lastCallWithBytes("read", image, image);
  ASSERT_GT(last, 6);

  ScratchDir cwd;
  RunResult r = runDimcut(
      {image}, cwd.path(),
      traced("read", std::string(GetParam().injection) + ":when=" + std::to_string(last), image));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, hostLines("ONE.TXT             3 1995/04/02 12:00:00 A    \n"
                             "TWO.TXT             3 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.err, hostLines(kOpenFailureText));
  std::map<std::string, Bytes> files = cwd.files();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files["TWO.TXT"], toBytes("TWO"));
}

INSTANTIATE_TEST_SUITE_P(Surroundings, ReadFault,
                         ::testing::Values(ReadFaultCase{"read_error", "error=EIO"},
                                           // The file ending before the size it had when opened:
                                           // it was cut while being read.
                                           ReadFaultCase{"cut_while_read", "retval=0"}),
                         [](const ::testing::TestParamInfo<ReadFaultCase>& info) {
                           return std::string(info.param.what);
                         });

TEST_F(Injected, ReadErrorWhileScanningTheDisksFailsTheOpen) {
  ScratchDir input, cwd;
  input.write("image.d88", readmeImage());
  std::string image = input.file("image.d88");
  RunResult r = runDimcut({image}, cwd.path(), traced("read", "error=EIO:when=2", image));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, hostLines(kOpenFailureText));
  EXPECT_TRUE(cwd.files().empty());
}

TEST_F(Injected, FailedCopyOfAPipedImageFailsTheOpen) {
  // The first write of the run is the copy of standard input into the
  // temporary file.
  ScratchDir cwd;
  RunOptions options = traced("write", "error=ENOSPC:when=1");
  options.input = StreamSetup::kCaptured;
  options.inputBytes = readmeImage();
  RunResult r = runDimcut({"-"}, cwd.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, hostLines(kOpenFailureText));
  EXPECT_TRUE(cwd.files().empty());
}

// A temporary directory that cannot hold unnamed files (a file system
// without O_TMPFILE): the copy is named there for an instant, and nothing
// of it stays behind.
TEST_F(Injected, PipedImageWhereTheTemporaryDirectoryHoldsNoUnnamedFiles) {
  if (testingWindowsHost()) GTEST_SKIP() << "Windows takes its temporary directory elsewhere";
  ScratchDir cwd, temporary;
  RunOptions options = traced("openat", "error=EOPNOTSUPP:when=1", temporary.path());
  options.environment.push_back("TMPDIR=" + temporary.path());
  options.input = StreamSetup::kCaptured;
  options.inputBytes = readmeImage();
  RunResult r = runDimcut({"-"}, cwd.path(), options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, hostLines(std::string(kReadmeLine) + kNextLine));
  EXPECT_EQ(readFile(cwd.file("README.TXT")), toBytes("new contents"));
  EXPECT_TRUE(temporary.files().empty());
}

// A file system that refuses one name (one that holds only valid UTF-8
// names, say, or a read-only place): that entry is a file that cannot be
// created, and the run goes on. The name is given to strace as dimcut
// passes it, relative: strace would resolve one that already exists.
TEST_F(Injected, NameTheFileSystemRefusesSkipsOnlyThatEntry) {
  Fat12Volume v;
  v.addFile("REFUSED", "", toBytes("x"));
  v.addFile("FREE", "", toBytes("y"));
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({v.toDisk()}));
  RunResult r =
      runDimcut({input.file("image.d88")}, cwd.path(), traced("openat", "error=EILSEQ", "REFUSED"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, hostLines("REFUSED             1 1995/04/02 12:00:00 A    \n"
                             "FREE                1 1995/04/02 12:00:00 A    \n"));
  EXPECT_EQ(r.err, hostLines(kWriteFailureText));
  std::map<std::string, Bytes> files = cwd.files();
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(files["FREE"], toBytes("y"));
}

struct InterruptCase {
  const char* what;
  int signal;
  bool oldCopy;     // README.TXT existed before the run
  bool atCreation;  // at the call right after the file's creation, else at
                    // the first write of its data
};

void PrintTo(const InterruptCase& k, std::ostream* os) { *os << k.what; }

class Interrupt : public Injected, public ::testing::WithParamInterface<InterruptCase> {};

// The signal arrives while README.TXT's file is being written (the listing
// is still in its buffer, so the first write is the file's), or just after
// the file was created, when the file's status is asked for: before it is
// recorded for removal unless interrupts wait for that. The file goes, an
// old copy of it stays, and the run ends by the signal.
TEST_P(Interrupt, RemovesTheFileBeingWritten) {
  const InterruptCase& k = GetParam();
  ScratchDir input;
  input.write("image.d88", readmeImage());
  std::vector<std::string> args = {input.file("image.d88")};
  std::string syscall = "write";
  int when = 1;
  if (k.atCreation) {
    if (!testingThisBuild()) {
      GTEST_SKIP() << "not for this build: the call after the creation is counted as this "
                      "host's own build makes it";
    }
    ScratchDir dry;
    if (k.oldCopy) dry.write("README.TXT", toBytes("old copy"));
    // The status of a descriptor is asked through newfstatat on newer C
    // libraries, through fstat on older ones.
    for (const char* call : {"newfstatat", "fstat"}) {
      when = callOnFile(strace_, args, dry.path(), call, "README.TXT");
      syscall = call;
      if (when > 0) break;
    }
    ASSERT_GT(when, 0);
  }
  ScratchDir cwd;
  if (k.oldCopy) cwd.write("README.TXT", toBytes("old copy"));
  RunResult r = runDimcut(
      args, cwd.path(),
      traced(syscall, "signal=" + std::to_string(k.signal) + ":when=" + std::to_string(when)));
  EXPECT_EQ(r.status, 128 + k.signal);
  std::map<std::string, Bytes> files = cwd.files();
  if (k.oldCopy) {
    EXPECT_EQ(files, (std::map<std::string, Bytes>{{"README.TXT", toBytes("old copy")}}));
  } else {
    EXPECT_TRUE(files.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, Interrupt,
    ::testing::Values(InterruptCase{"sigint", SIGINT, false, false},
                      InterruptCase{"sigterm", SIGTERM, false, false},
                      InterruptCase{"sighup", SIGHUP, false, false},
                      InterruptCase{"sigint_replacing", SIGINT, true, false},
                      InterruptCase{"sigterm_replacing", SIGTERM, true, false},
                      InterruptCase{"sigint_at_creation", SIGINT, false, true},
                      InterruptCase{"sigterm_at_creation", SIGTERM, false, true},
                      InterruptCase{"sighup_at_creation", SIGHUP, false, true},
                      InterruptCase{"sigint_at_creation_replacing", SIGINT, true, true},
                      InterruptCase{"sighup_at_creation_replacing", SIGHUP, true, true}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
      return std::string(info.param.what);
    });

}  // namespace
}  // namespace testing
}  // namespace dimcut
