// What a hostile directory tree and a real volume must not do to a
// recursive run, a test and the JSON listing: two directories in one
// folder, slots of long names taken for damaged entries, entries that point
// at the same clusters again and again, a failed file missing from the
// JSON listing, and names that reach a terminal unshown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

using Json = nlohmann::json;

// The entry objects of a JSON listing, by their path as shown.
std::map<std::string, Json> entriesByPath(const std::string& out) {
  std::map<std::string, Json> entries;
  for (const Json& object : jsonLines(out)) {
    if (object["type"] == "entry") entries[object["path"].get<std::string>()] = object;
  }
  return entries;
}

// True where `text` is valid UTF-8 and holds no C1 control (U+0080-U+009F),
// which an 8-bit terminal obeys as an escape.
bool isUtf8WithoutC1(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 4;
    if (extra == 4 || (extra > 0 && i + extra >= text.size())) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    i += 1 + extra;
  }
  return true;
}

// Two directories whose names give one folder name on the host under test.
struct FolderClashCase {
  const char* what;
  std::string first, second;  // the directories' names, as an entry holds them
  std::string folder;         // the folder they share; empty where they do not
};

void PrintTo(const FolderClashCase& k, std::ostream* os) { *os << k.what; }

class FolderClash : public ::testing::TestWithParam<FolderClashCase> {};

// The first directory keeps the folder; the second gets none, with a
// message and status 1, and its file replaces nothing.
TEST_P(FolderClash, TheSecondDirectoryGetsNoFolder) {
  const FolderClashCase& k = GetParam();
  Fat12Volume v;
  v.addSubdirectory(0, k.first, 100);
  v.addFileIn(100, "IN", "TXT", toBytes("first"));
  v.addSubdirectory(0, k.second, 101);
  v.addFileIn(101, "IN", "TXT", toBytes("second"));
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({v.toDisk()}));
  RunResult r = runDimcut({"-r", "--json", input.file("image.d88")}, cwd.path());
  std::map<std::string, Bytes> tree = cwd.tree();
  std::map<std::string, Json> entries = entriesByPath(r.out);
  if (k.folder.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree.size(), 4u);
    return;
  }
  EXPECT_EQ(r.status, 1);
  // The fixed words, then the second directory's folder and why on a line
  // of its own.
  EXPECT_EQ(r.err.rfind(hostLines(kWriteFailureText + "dimcut: " + k.second + ": its name " +
                                  k.second + " is taken by the folder of "),
                        0),
            0u)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_EQ(tree, (std::map<std::string, Bytes>{{k.folder + "/", {}},
                                                {k.folder + "/IN.TXT", toBytes("first")}}));
  // The first directory's file is written, the second's is not, and the
  // JSON listing says so (in the walk's order).
  std::vector<Json> files;
  for (const auto& entry : entries) {
    if (entry.second["name"] == "IN.TXT") files.push_back(entry.second);
  }
  ASSERT_EQ(files.size(), 2u);
  int written = 0;
  for (const Json& file : files) {
    if (file["written"].is_null()) {
      EXPECT_EQ(file["failure"], "the folder it belongs in could not be made");
    } else {
      ++written;
      EXPECT_EQ(file["written"], k.folder + "/IN.TXT");
    }
  }
  EXPECT_EQ(written, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Recursive, FolderClash,
    ::testing::Values(FolderClashCase{"slash", "X/Y", "X_Y", "X_Y"},
                      FolderClashCase{"control_byte", "X\x01Y", "X_Y", "X_Y"},
                      // Windows takes a backslash for a separator and ignores case.
                      FolderClashCase{"backslash", "X\\Y", "X_Y",
                                      testingWindowsHost() ? "X_Y" : ""},
                      FolderClashCase{"case", "docs", "DOCS", testingWindowsHost() ? "docs" : ""}),
    [](const ::testing::TestParamInfo<FolderClashCase>& info) {
      return std::string(info.param.what);
    });

// Slots of long names, as every system since the mid-1990s writes them
// before an entry, are no damage: a test of a volume that mcopy gave long
// names finds it clean, and lists only the entries. The listing of an
// extraction shows the slots as it always has.
TEST(LongNames, AreNoDamageAndNoEntriesOfATest) {
  FatTools tools;
  if (!tools.missing().empty()) GTEST_SKIP() << "missing: " << tools.missing();
  ScratchDir work, cwd;
  std::string volume = work.file("vol.img");
  ASSERT_TRUE(tools.format(volume)) << tools.output();
  work.write("A long file name.txt", toBytes("long"));
  work.write("SHORT.TXT", toBytes("short"));
  ASSERT_TRUE(tools.mtools("mcopy", volume,
                           {work.file("A long file name.txt"), work.file("SHORT.TXT"), "::/"}))
      << tools.output();
  ASSERT_TRUE(tools.mtools("mmd", volume, {"::/Long folder name"})) << tools.output();
  Fat12Volume v(readFile(volume));
  ScratchDir input;
  input.write("image.d88", buildImage({v.toDisk()}));
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-t"}, {"-t", "-r"}}) {
    std::vector<std::string> args = options;
    args.push_back(input.file("image.d88"));
    RunResult r = runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("not a valid"), std::string::npos) << r.out;
    // The three entries (under their short names) and nothing else.
    int lines = 0;
    for (char c : r.out) lines += c == '\n';
    EXPECT_EQ(lines, 3) << r.out;
  }
  RunResult json = runDimcut({"-t", "--json", input.file("image.d88")}, cwd.path());
  EXPECT_EQ(json.status, 0) << json.out;
  EXPECT_EQ(entriesByPath(json.out).size(), 3u) << json.out;
  RunResult plain = runDimcut({input.file("image.d88")}, cwd.path());
  EXPECT_EQ(plain.status, 0);
  int lines = 0;
  for (char c : plain.out) lines += c == '\n';
  EXPECT_GT(lines, 3) << "the slots are listed as before";
  EXPECT_EQ(cwd.files().size(), 2u);
}

// Thousands of entries in subdirectories pointing at the same clusters
// cannot make a small disk write without end: a recursive run writes a
// disk's files only up to 16 times its data area, names the first file it
// leaves out, and ends with status 1. The root directory's files are
// written as they always are.
TEST(Amplification, IsBoundedUnderRecursion) {
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({amplifyingDisk()}));
  RunResult r = runDimcut({"-r", "--json", input.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.status, 1);
  int64_t total = 0;
  std::map<std::string, Bytes> tree = cwd.tree();
  for (const auto& file : tree) total += static_cast<int64_t>(file.second.size());
  EXPECT_LE(total, 16 * 399360);
  EXPECT_GT(total, 15 * 399360);
  EXPECT_EQ(tree["BIG.BIN"], patternBytes(300 * 1024, 1));
  int leftOut = 0;
  for (const auto& entry : entriesByPath(r.out)) {
    if (entry.second["kind"] == "file" && entry.second["written"].is_null()) {
      ++leftOut;
      EXPECT_NE(entry.second["failure"].get<std::string>().find("16 times"), std::string::npos);
    }
  }
  // The root's file and 19 more fit within 16 times the data area.
  EXPECT_EQ(leftOut, 31 * 30 - 19);
  // Without -r, the root directory alone, nothing changes.
  ScratchDir plain;
  EXPECT_EQ(runDimcut({input.file("image.d88")}, plain.path()).status, 0);
}

// An entry whose file failed is in the JSON listing too, with why; names
// that are no valid CP932 carry their bytes beside their shown form.
TEST(JsonListing, KeepsTheEntryWhoseFileFailed) {
  Fat12Volume v;
  v.addFile("KEPT", "TXT", toBytes("kept"));
  v.addFile("HELD", "TXT", toBytes("held"));
  v.addFile("\x81\x7f", "BIN", toBytes("raw"));
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({v.toDisk()}));
  // A folder holds HELD.TXT's name: the file cannot be created.
  ASSERT_TRUE(std::filesystem::create_directory(cwd.file("HELD.TXT")));
  RunResult r = runDimcut({"--json", input.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.status, 1);
  std::map<std::string, Json> entries = entriesByPath(r.out);
  ASSERT_EQ(entries.size(), 3u) << r.out;
  EXPECT_EQ(entries["KEPT.TXT"]["written"], "KEPT.TXT");
  EXPECT_FALSE(entries["KEPT.TXT"].contains("failure"));
  EXPECT_TRUE(entries["HELD.TXT"]["written"].is_null());
  EXPECT_EQ(entries["HELD.TXT"]["failure"],
            "the name is held by a folder or a file that may not be replaced");
  const Json& raw = entries["\xef\xbf\xbd?.BIN"];
  EXPECT_EQ(raw["pathHex"], "817f2e42494e");
  EXPECT_EQ(raw["written"], "__.BIN");
}

// The run stops at a write that fails; the entry it stopped at is still in
// the JSON listing, with the system's reason.
TEST(JsonListing, KeepsTheEntryAtWhichTheRunStopped) {
  if (!testingNativeProcess()) GTEST_SKIP() << "a file-size limit binds the process itself";
  Fat12Volume v;
  v.addFile("SMALL", "TXT", toBytes("small"));
  v.addFile("LARGE", "BIN", patternBytes(20000, 3));
  v.addFile("AFTER", "TXT", toBytes("after"));
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({v.toDisk()}));
  RunOptions options;
  options.fileSizeLimit = 4096;
  RunResult r = runDimcut({"--json", input.file("image.d88")}, cwd.path(), options);
  EXPECT_EQ(r.status, 1);
  std::map<std::string, Json> entries = entriesByPath(r.out);
  EXPECT_EQ(entries.count("AFTER.TXT"), 0u);
  ASSERT_EQ(entries.count("LARGE.BIN"), 1u) << r.out;
  EXPECT_TRUE(entries["LARGE.BIN"]["written"].is_null());
  EXPECT_EQ(entries["LARGE.BIN"]["failure"], "File too large");
}

// Every name on a terminal is shown by one rule: a byte from the image that
// would be a control of an 8-bit terminal (0x9B, CSI) never reaches it, in
// a message neither; a folder that cannot be made is named with why, as a
// file is.
TEST(Terminal, MessagesShowNamesAsTheListingDoes) {
  if (!testingNativeProcess() || testingWindowsHost()) {
    GTEST_SKIP() << "needs dimcut as a program of this host on a pseudo-terminal";
  }
  Fat12Volume v;
  v.addFile("\x9b\x32J", "", toBytes("csi"));
  v.addSubdirectory(0, "DOCS", 100);
  v.addFileIn(100, "IN", "TXT", toBytes("in"));
  ScratchDir input, cwd;
  input.write("image.d88", buildImage({v.toDisk()}));
  // A folder holds the file's name, a file the folder's.
  ASSERT_TRUE(std::filesystem::create_directory(cwd.file("_2J")));
  cwd.write("DOCS", toBytes("a file"));
  RunResult r = runInTerminal({"-r", input.file("image.d88")}, cwd.path(), {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(isUtf8WithoutC1(r.out)) << r.out;
  EXPECT_NE(r.out.find(": _2J: the name is held by a folder or a file that may not be replaced"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(": DOCS: Not a directory"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
