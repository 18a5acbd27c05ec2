// Subdirectories as real FAT tools make them: a tree of folders and files
// copied onto a volume by mtools (mmd, mcopy -s) comes back from
// `dimcut -r` as the same tree, every file byte for byte with its time and
// every folder with the date the tools gave its directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"

namespace dimcut {
namespace testing {
namespace {

namespace fs = std::filesystem;

struct TreeFile {
  std::string path;  // below the tree's top, '/'-separated, 8.3 upper case
  std::size_t size;
  int64_t time;  // seconds since 1970 UTC, even (FAT keeps two-second steps)
};

class TreeReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testingWindowsHost()) GTEST_SKIP() << "POSIX folder dates";
    std::string missing = tools_.missing();
    if (!missing.empty())
      GTEST_SKIP() << "cannot check against real FAT tools, missing: " << missing;
    setenv("TZ", "UTC", 1);
    tzset();
  }

  FatTools tools_;
};

TEST_F(TreeReferenceTest, SubdirectoriesComeBackAsTheToolsMadeThem) {
  const int64_t kClock = 1136214245;  // 2006-01-02 15:04:05 UTC: new directories
  std::vector<TreeFile> files = {
      {"TOP.TXT", 100, 946684800},
      {"DOCS/README.TXT", 1500, 978307200},
      {"DOCS/GUIDE/PART1.DOC", 3000, 1000000000},
      {"DOCS/GUIDE/PART2.DOC", 1024, 1000000002},
      {"DOCS/GUIDE/DEEP/DEEPER/DEEPEST/END.BIN", 5000, 1234567890},
      {"DOCS/GUIDE/DEEP/DEEPER/MID.BIN", 0, 1300000000},
      {"DATA/ONE.DAT", 2047, 1400000000},
  };
  // A directory of more entries than one cluster holds (32, "." and ".."
  // among them).
  for (int i = 0; i < 40; ++i) {
    files.push_back({"MANY/F" + std::to_string(i) + ".TXT", static_cast<std::size_t>(i * 37),
                     1500000000 + 2 * i});
  }
  ScratchDir source;
  std::set<std::string> expected = {"DOCS/",
                                    "DOCS/GUIDE/",
                                    "DOCS/GUIDE/DEEP/",
                                    "DOCS/GUIDE/DEEP/DEEPER/",
                                    "DOCS/GUIDE/DEEP/DEEPER/DEEPEST/",
                                    "DATA/",
                                    "MANY/",
                                    "EMPTY/",
                                    "EMPTY/INNER/"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TreeFile& f = files[i];
    fs::create_directories(fs::path(source.file(f.path)).parent_path());
    source.write(f.path, patternBytes(f.size, static_cast<uint32_t>(i + 1)));
    struct timespec times[2] = {{static_cast<time_t>(f.time), 0}, {static_cast<time_t>(f.time), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.file(f.path).c_str(), times, 0), 0);
    expected.insert(f.path);
  }

  // mcopy -m dates the directories it copies as their sources are dated;
  // mmd dates new ones by the clock.
  std::map<std::string, int64_t> folderTimes = {{"EMPTY/", kClock}, {"EMPTY/INNER/", kClock}};
  int64_t folderTime = 1100000000;
  for (const std::string& path : expected) {
    if (path.back() != '/' || folderTimes.count(path) != 0) continue;
    folderTimes[path] = folderTime;
    struct timespec times[2] = {{static_cast<time_t>(folderTime), 0},
                                {static_cast<time_t>(folderTime), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.file(path).c_str(), times, 0), 0) << path;
    folderTime += 86400 + 2;
  }

  ScratchDir work;
  std::string volume = work.file("volume.img");
  tools_.setClock(kClock);
  ASSERT_TRUE(tools_.format(volume)) << tools_.command() << "\n" << tools_.output();
  ASSERT_TRUE(tools_.mtools("mmd", volume, {"::EMPTY", "::EMPTY/INNER"})) << tools_.output();
  ASSERT_TRUE(tools_.mtools("mcopy", volume,
                            {"-s", "-m", source.file("TOP.TXT"), source.file("DOCS"),
                             source.file("DATA"), source.file("MANY"), "::"}))
      << tools_.command() << "\n"
      << tools_.output();

  ScratchDir output;
  RunResult run =
      runDimcut({"-r",
                 [&] {
                   work.write("image.d88", buildImage({Fat12Volume(readFile(volume)).toDisk()}));
                   return work.file("image.d88");
                 }()},
                output.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // A test of the tree finds nothing wrong: its listing is the extraction's.
  RunResult tested = runDimcut({"-t", "-r", work.file("image.d88")}, work.path());
  EXPECT_EQ(tested.status, 0) << tested.out;
  EXPECT_EQ(tested.out, run.out);

  // Every entry is listed once with its path.
  std::set<std::string> listed;
  for (std::size_t at = 0; at < run.out.size();) {
    std::size_t end = run.out.find('\n', at);
    std::string line = run.out.substr(at, end - at);
    std::string path = line.substr(0, line.find(' '));
    bool directory = line.find(" D ") != std::string::npos;
    EXPECT_TRUE(listed.insert(directory ? path + "/" : path).second) << path << " listed twice";
    at = end + 1;
  }
  EXPECT_EQ(listed, expected);

  std::set<std::string> written;
  for (auto it = fs::recursive_directory_iterator(output.path());
       it != fs::recursive_directory_iterator(); ++it) {
    std::string path = it->path().lexically_relative(output.path()).generic_string();
    written.insert(it->is_directory() ? path + "/" : path);
  }
  EXPECT_EQ(written, expected);
  struct stat st;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TreeFile& f = files[i];
    EXPECT_EQ(readFile(output.file(f.path)), patternBytes(f.size, static_cast<uint32_t>(i + 1)))
        << f.path;
    ASSERT_EQ(stat(output.file(f.path).c_str(), &st), 0) << f.path;
    EXPECT_EQ(static_cast<int64_t>(st.st_mtime), f.time) << f.path;
  }
  for (const auto& [path, time] : folderTimes) {
    ASSERT_EQ(stat(output.file(path).c_str(), &st), 0) << path;
    EXPECT_EQ(static_cast<int64_t>(st.st_mtime), time - time % 2) << path;
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
