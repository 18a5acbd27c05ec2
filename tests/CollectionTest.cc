// --images: a collection in one run. 200 images made by the image builder
// (ten of them of the same name as others, in a folder of their own),
// beside one cut short, one that is no image, one with a missing sector,
// and one that is not there: run once as a test, once as a JSON listing
// and once extracted with a folder per image, and checked for the heading
// before each image, the image named on every fault line and JSON object,
// the one status for all, and the folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kGoodImages = 200;
constexpr int kInFolderMore = 10;  // the last ten, in more/, named as the first ten
const std::string kNotes = "These are my notes, not an image.\n";

// The disk of a small volume: its files lie in tracks 2 and 3, and the
// tracks after those are absent, as a test reads no fault into them; so
// 200 images stay small.
DiskLayout smallDisk(const Fat12Volume& volume, const std::string& name) {
  DiskLayout disk = volume.toDisk(name);
  for (int t = 4; t < kVolTracks; ++t) disk.tracks.erase(t);
  return disk;
}

// Image `i`: one disk, or two for odd `i`; disk d holds Gnnn-d.TXT, whose
// bytes name the image and the disk.
std::string fileName(int i, int d) {
  char name[16];
  std::snprintf(name, sizeof name, "G%03d-%d", i, d);
  return name;
}
Bytes fileBytes(int i, int d) {
  return toBytes("image " + std::to_string(i) + " disk " + std::to_string(d) + "\n");
}

Bytes goodImage(int i) {
  std::vector<DiskLayout> disks;
  for (int d = 1; d <= 1 + i % 2; ++d) {
    Fat12Volume v;
    v.addFile(fileName(i, d), "TXT", fileBytes(i, d));
    disks.push_back(smallDisk(v, "DISK"));
  }
  return buildImage(disks);
}

// The operand of good image `i`.
std::string goodPath(int i) {
  char name[32];
  int number = i < kGoodImages - kInFolderMore ? i : i - (kGoodImages - kInFolderMore);
  std::snprintf(name, sizeof name, "%sgame%03d.d88", i < kGoodImages - kInFolderMore ? "" : "more/",
                number);
  return name;
}

class Collection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    fs::create_directory(dir_->file("more"));
    for (int i = 0; i < kGoodImages; ++i) dir_->write(goodPath(i), goodImage(i));

    // Two disks, cut 100 bytes into track 3 of the second: the last
    // cluster of its file (track 3 sector 1) is short.
    Fat12Volume a, b;
    a.addFile("CUT-1", "TXT", toBytes("whole\n"));
    b.addFile("CUT-2", "TXT", patternBytes(3000, 9), {2, 3, 4});
    std::vector<DiskLayout> disks = {smallDisk(a, "A"), smallDisk(b, "B")};
    Bytes cut = buildImage(disks);
    const std::size_t kTrackBytes = kVolSectorsPerTrack * (16 + kVolSectorSize);
    cutImage(cut, static_cast<std::size_t>(diskStart(disks, 1)) + 688 + 3 * kTrackBytes + 100);
    dir_->write("truncated.d88", cut);

    dir_->write("notes.txt", toBytes(kNotes));

    Fat12Volume c;
    c.addFile("HOLE", "BIN", patternBytes(3000, 5), {2, 3, 4});
    DiskLayout holed = smallDisk(c, "C");
    dropSector(holed, clusterPlace(3));
    dir_->write("damaged.d88", buildImage({holed}));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Every image of the collection, as operands, in order; with the one
  // that is not there where `withMissing`.
  static std::vector<std::string> operands(bool withMissing) {
    std::vector<std::string> args;
    for (int i = 0; i < kGoodImages; ++i) args.push_back(goodPath(i));
    args.push_back("truncated.d88");
    args.push_back("notes.txt");
    if (withMissing) args.push_back("missing.d88");
    args.push_back("damaged.d88");
    return args;
  }
  static RunResult run(const std::vector<std::string>& options, bool withMissing) {
    std::vector<std::string> args = options;
    std::vector<std::string> images = operands(withMissing);
    args.insert(args.end(), images.begin(), images.end());
    return runDimcut(args, dir_->path());
  }

  static ScratchDir* dir_;
};

ScratchDir* Collection::dir_ = nullptr;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string end = hostLines("\n");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

const std::string kMissing = "dimcut: missing.d88: No such file or directory\n";
const std::string kNotAnImage = "dimcut: notes.txt: not a D88 disk image\n";

TEST_F(Collection, TestNamesEachImage) {
  RunResult r = run({"--images", "-t"}, true);
  EXPECT_EQ(r.status, 1) << "an image that cannot be opened outweighs the damage";
  EXPECT_EQ(r.err, hostLines(kMissing + "dimcut: 204 images, 303 files, 4 faults, 1 failure\n"));

  // A heading before each image that opened, a blank line before all but
  // the first; the listing lines and the fault lines under it.
  std::vector<std::string> headings, faults;
  std::map<std::string, std::vector<std::string>> under;
  std::string current;
  std::vector<std::string> lines = linesOf(r.out);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.rfind("==> ", 0) == 0) {
      EXPECT_EQ(line.substr(line.size() - 4), " <==");
      current = line.substr(4, line.size() - 8);
      headings.push_back(current);
      EXPECT_TRUE(k == 0 ? true : lines[k - 1].empty()) << line;
      continue;
    }
    if (line.empty()) continue;
    if (line.find(": disk ") != std::string::npos) {
      faults.push_back(line);
      EXPECT_EQ(line.rfind(current + ": disk ", 0), 0u) << "a fault line names its image: " << line;
    } else {
      under[current].push_back(line.substr(0, line.find(' ')));
    }
  }
  std::vector<std::string> opened = operands(false);
  EXPECT_EQ(headings, opened);
  for (int i = 0; i < kGoodImages; ++i) {
    std::vector<std::string> expected;
    for (int d = 1; d <= 1 + i % 2; ++d) expected.push_back(fileName(i, d) + ".TXT");
    EXPECT_EQ(under[goodPath(i)], expected) << goodPath(i);
  }
  // The cut image: its second disk and that disk's short sector; the notes;
  // the hole.
  EXPECT_EQ(faults.size(), 2u + 1u + 1u) << r.out;
  std::set<std::string> faulted;
  for (const std::string& line : faults) faulted.insert(line.substr(0, line.find(": disk ")));
  EXPECT_EQ(faulted, (std::set<std::string>{"truncated.d88", "notes.txt", "damaged.d88"}));
  EXPECT_NE(r.out.find(hostLines("damaged.d88: disk 1 HOLE.BIN: track 2 sector 5 is missing\n")),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find(hostLines("notes.txt: disk 1: the image ends " + std::to_string(kNotes.size()) +
                           " bytes into the disk's header of 688 bytes\n")),
      std::string::npos);
  EXPECT_NE(r.out.find(hostLines("truncated.d88: disk 2 CUT-2.TXT: track 3 sector 1 is short: "
                                 "84 of 1024 bytes\n")),
            std::string::npos);

  // Without the missing image, the damage gives the status; the good
  // images alone give 0.
  EXPECT_EQ(run({"--images", "-t", "-q"}, false).status, 2);
  RunResult good =
      runDimcut({"--images", "--test", "-q", goodPath(0), goodPath(199)}, dir_->path());
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "") << "-q leaves the headings out with the listing";
  EXPECT_EQ(good.err, "");
}

TEST_F(Collection, JsonCarriesTheImageInEveryObject) {
  RunResult r = run({"--images", "-l", "--json"}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            hostLines(kNotAnImage + kMissing + "dimcut: 204 images, 303 files, 2 failures\n"));
  std::map<std::string, int> disks, entries;
  std::vector<std::string> order;
  for (const std::string& line : linesOf(r.out)) {
    Json object = jsonLines(line).at(0);
    ASSERT_TRUE(object.contains("image")) << line;
    std::string image = object["image"];
    // The image follows the type, before the rest.
    EXPECT_EQ(line.rfind("{\"type\":\"" + object["type"].get<std::string>() + "\",\"image\":", 0),
              0u)
        << line;
    if (order.empty() || order.back() != image) order.push_back(image);
    if (object["type"] == "disk") ++disks[image];
    if (object["type"] == "entry") ++entries[image];
  }
  // Every image has its objects: one skipped, an object saying why.
  EXPECT_EQ(order, operands(true));
  for (int i = 0; i < kGoodImages; ++i) {
    EXPECT_EQ(disks[goodPath(i)], 1 + i % 2);
    EXPECT_EQ(entries[goodPath(i)], 1 + i % 2);
  }
  EXPECT_EQ(disks["truncated.d88"], 2);

  // A test in JSON names the image in the object of the image's own fault.
  RunResult test =
      runDimcut({"--images", "-t", "--json", "notes.txt", "damaged.d88"}, dir_->path());
  EXPECT_EQ(test.status, 2);
  std::vector<std::string> lines = linesOf(test.out);
  ASSERT_FALSE(lines.empty());
  Json first = jsonLines(test.out).at(0);
  EXPECT_EQ(first["type"], "image");
  EXPECT_EQ(first["image"], "notes.txt");
  EXPECT_EQ(first["faults"][0]["kind"], "image-ends-in-header");
}

// Image names are bytes: one that is not UTF-8 shows U+FFFD in "image",
// where two such names can read alike, and "imageHex" tells them apart on
// every object: the disks and entries of a damaged image, and the object of
// an image's own fault.
TEST(CollectionNames, JsonGivesEveryImageNameAsHexBeside) {
  ScratchDir dir;
  Fat12Volume v;
  v.addFile("HOLE", "BIN", patternBytes(3000, 5), {2, 3, 4});
  DiskLayout holed = smallDisk(v, "C");
  dropSector(holed, clusterPlace(3));
  const Bytes damaged = buildImage({holed});
  struct Case {
    std::string name;
    Bytes bytes;
    const char* hex;
    std::set<std::string> types;  // of the objects that name it
    bool utf8;                    // the name reads as it is
  };
  std::vector<Case> cases = {
      {"plain.d88", damaged, "706c61696e2e643838", {"disk", "entry"}, true},
      {"\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.d88",
       damaged,
       "e382b2e383bce383a02e643838",
       {"disk", "entry"},
       true},
      {"\xff.d88", damaged, "ff2e643838", {"disk", "entry"}, false},
      {"\xfe.d88", damaged, "fe2e643838", {"disk", "entry"}, false},
      // Code page 932, as an old system names its files.
      {"\x83\x51\x81\x5b\x83\x80.txt", toBytes(kNotes), "8351815b83802e747874", {"image"}, false},
  };
  // Windows names files in UTF-16, which the run takes in UTF-8, so no name
  // there is anything else; and Wine hands a name outside ASCII over as the
  // locale it runs in says.
  if (testingWindowsHost()) cases.resize(1);
  std::vector<std::string> args = {"--images", "-t", "--json"};
  for (const Case& c : cases) {
    dir.write(c.name, c.bytes);
    args.push_back(c.name);
  }
  RunResult r = runDimcut(args, dir.path());
  EXPECT_EQ(r.status, 2) << r.err;
  std::map<std::string, std::set<std::string>> types;  // by imageHex
  for (const std::string& line : linesOf(r.out)) {
    Json object = jsonLines(line).at(0);
    ASSERT_TRUE(object.contains("imageHex")) << line;
    const std::string hex = object["imageHex"];
    const std::string image = object["image"];
    // Type, image and its hex, before the rest.
    EXPECT_EQ(line.rfind("{\"type\":\"" + object["type"].get<std::string>() + "\",\"image\":" +
                             Json(image).dump() + ",\"imageHex\":\"" + hex + "\",",
                         0),
              0u)
        << line;
    types[hex].insert(object["type"].get<std::string>());
    auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return hex == k.hex; });
    ASSERT_NE(c, cases.end()) << line;
    // A name that is UTF-8 reads as it is; any other has U+FFFD in it.
    if (c->utf8) {
      EXPECT_EQ(image, c->name);
    } else {
      EXPECT_NE(image.find("\xef\xbf\xbd"), std::string::npos) << line;
    }
  }
  for (const Case& c : cases) EXPECT_EQ(types[c.hex], c.types) << c.hex;
}

TEST_F(Collection, EachImageGetsAFolderOfItsOwn) {
  ScratchDir out;
  RunResult r = run({"--images", "-D", "-C", out.path()}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines(kNotAnImage + kMissing +
                             "dimcut: 2 files came out damaged and 1 disk is damaged; -t tells "
                             "which\n"
                             "dimcut: 204 images, 303 files, 2 failures\n"));
  std::map<std::string, Bytes> tree = out.tree();
  for (int i = 0; i < kGoodImages; ++i) {
    char folder[32];
    if (i < kGoodImages - kInFolderMore) {
      std::snprintf(folder, sizeof folder, "game%03d", i);
    } else {
      std::snprintf(folder, sizeof folder, "game%03d-2", i - (kGoodImages - kInFolderMore));
    }
    for (int d = 1; d <= 1 + i % 2; ++d) {
      std::string path =
          std::string(folder) + "/0" + std::to_string(d) + "/" + fileName(i, d) + ".TXT";
      EXPECT_EQ(tree[path], fileBytes(i, d)) << path;
    }
  }
  EXPECT_EQ(tree["truncated/01/CUT-1.TXT"], toBytes("whole\n"));
  EXPECT_EQ(tree["truncated/02/CUT-2.TXT"].size(), 3000u);
  EXPECT_EQ(tree["damaged/01/HOLE.BIN"].size(), 3000u);
  EXPECT_EQ(tree.count("notes/"), 0u) << "an image without disks gets no folder";
  // 200 good images, 300 disks and 300 files; the cut and the damaged
  // image: 2 folders, 3 disks, 3 files.
  EXPECT_EQ(tree.size(), 202u + 303u + 303u);

  // Of good images, all went well: damage is not a failure of an
  // extraction. JSON tells where each file went, its image's
  // folder included.
  ScratchDir again;
  RunResult json = runDimcut({"--images", "-D", "--json", "-C", again.path(), goodPath(1),
                              goodPath(kGoodImages - kInFolderMore + 1)},
                             dir_->path());
  EXPECT_EQ(json.status, 0) << json.err;
  std::vector<std::string> written;
  for (Json object : jsonLines(json.out)) {
    if (object["type"] == "entry") written.push_back(object["written"]);
  }
  EXPECT_EQ(written,
            (std::vector<std::string>{"game001/01/G001-1.TXT", "game001/02/G001-2.TXT",
                                      "game001-2/01/G191-1.TXT", "game001-2/02/G191-2.TXT"}));
  // Without the image that is not there, the notes, which are no image,
  // still fail the run.
  EXPECT_EQ(run({"--images", "-D", "-q", "-C", again.path()}, false).status, 1);
}

// Without -D every image writes into the one folder, as disks do; -n then
// keeps the first of each name, and a pattern is missing only where no
// image holds it.
TEST_F(Collection, OneFolderForAll) {
  Fat12Volume a, b;
  a.addFile("SAME", "TXT", toBytes("from a\n"));
  b.addFile("SAME", "TXT", toBytes("from b\n"));
  ScratchDir cwd;
  cwd.write("a.d88", buildImage({a.toDisk()}));
  cwd.write("b.d88", buildImage({b.toDisk()}));
  RunResult r = runDimcut({"--images", "-n", "-v", "a.d88", "b.d88"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, hostLines("b.d88: disk 1 SAME.TXT: not replacing the file that is there\n"));
  EXPECT_EQ(readFile(cwd.file("SAME.TXT")), toBytes("from a\n"));
  r = runDimcut({"--images", "-q", "a.d88", "b.d88"}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(cwd.file("SAME.TXT")), toBytes("from b\n"));

  r = runDimcut({"--images", "-l", "-i", "same.*", "-i", "NONE", "a.d88", "b.d88"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, hostLines("dimcut: NONE: not found in any image\n"));
  EXPECT_EQ(linesOf(r.out).size(), 5u);  // two headings, a blank line, two entries

  // A folder given as an image opens but cannot be read: named, without a
  // heading, and the next image is read.
  fs::create_directory(cwd.file("folder"));
  r = runDimcut({"--images", "-l", "folder", "a.d88"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("dimcut: folder: ", 0), 0u) << r.err;
  EXPECT_EQ(linesOf(r.out).front(), "==> a.d88 <==");
}

// The bytes of `text` as lower-case hex.
std::string hexOf(const std::string& text) {
  std::string hex;
  char two[3];
  for (unsigned char b : text) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// An image that gives nothing, among many or alone, with -l, --json or
// any other option but -t: it is named on standard error with the reason,
// has a JSON object of its own saying why, and the status is 1. An image
// cut short is read as far as it goes; -t reports the others as faults of
// the image, as it always has.
TEST(SkippedImages, AreNamedWithTheReason) {
  ScratchDir dir;
  Fat12Volume v;
  v.addFile("A", "TXT", toBytes("a\n"));
  const Bytes good = buildImage({v.toDisk()});
  Bytes negative = good;
  setLe32(negative, 0x1c, 0x80000000u);  // the first disk's size, taken as signed
  Bytes cut = good;
  cutImage(cut, 688 + 2000);
  dir.write("short.txt", toBytes(kNotes));
  dir.write("long.txt", toBytes(std::string(2000, 'x')));
  dir.write("zeros.d88", Bytes(4096, 0));
  dir.write("negative.d88", negative);
  dir.write("empty.d88", Bytes());
  dir.write("cut.d88", cut);
  fs::create_directory(dir.file("folder.d88"));
  struct Case {
    const char* image;
    const char* reason;  // null: read, not skipped
    bool opens;          // false: the fixed words of an image that cannot be opened come first
  };
  const Case cases[] = {
      {"short.txt", "not a D88 disk image", true},
      {"long.txt", "not a D88 disk image", true},
      {"zeros.d88", "not a D88 disk image", true},
      {"negative.d88", "not a D88 disk image", true},
      {"empty.d88", "no disk found in the image", true},
      {"missing.d88", "No such file or directory", false},
      {"folder.d88", "Is a directory", false},
      {"cut.d88", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string image = c.image;
    const std::string named = c.reason ? "dimcut: " + image + ": " + c.reason + "\n" : "";
    RunResult many = runDimcut({"--images", "-l", "--json", image}, dir.path());
    EXPECT_EQ(many.status, c.reason ? 1 : 0);
    EXPECT_EQ(many.err, hostLines(c.reason ? named + "dimcut: 1 image, 0 files, 1 failure\n" : ""));
    std::vector<std::string> lines = linesOf(many.out);
    ASSERT_FALSE(lines.empty());
    if (c.reason) {
      EXPECT_EQ(lines, std::vector<std::string>{"{\"type\":\"image\",\"image\":\"" + image +
                                                "\",\"imageHex\":\"" + hexOf(image) +
                                                "\",\"skipped\":\"" + c.reason + "\"}"});
    } else {
      EXPECT_EQ(Json::parse(lines.front())["type"], "disk");
    }

    // Alone: the same line (after the fixed words where it could not be
    // opened), and the object without the image's name.
    RunResult alone = runDimcut({"--json", image}, dir.path());
    EXPECT_EQ(alone.status, c.reason ? 1 : 0);
    if (c.reason) {
      EXPECT_EQ(alone.err, hostLines((c.opens ? "" : kOpenFailureText) + named));
      EXPECT_EQ(alone.out,
                hostLines("{\"type\":\"image\",\"skipped\":\"" + std::string(c.reason) + "\"}\n"));
    }
    RunResult listed = runDimcut({"-l", image}, dir.path());
    EXPECT_EQ(listed.status, c.reason ? 1 : 0);
    if (c.reason) {
      EXPECT_EQ(listed.out, "");
    }

    // A test reads every image that opens and reports what is wrong as a
    // fault of the image.
    if (c.opens) {
      RunResult test = runDimcut({"-t", "--json", image}, dir.path());
      EXPECT_EQ(test.out.find("skipped"), std::string::npos) << test.out;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
