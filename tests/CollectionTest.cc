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
// cut short is read as far as it goes, and so is one whose size field
// alone is damaged; -t reports the others as faults of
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
  Bytes huge = good;
  setLe32(huge, 0x1c, 0x7FFFFFFFu);  // only the size field is damaged
  dir.write("short.txt", toBytes(kNotes));
  dir.write("long.txt", toBytes(std::string(2000, 'x')));
  dir.write("zeros.d88", Bytes(4096, 0));
  dir.write("negative.d88", negative);
  dir.write("empty.d88", Bytes());
  dir.write("cut.d88", cut);
  dir.write("huge.d88", huge);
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
      // Windows refuses to open a folder as a file as access denied.
      {"folder.d88", testingWindowsHost() ? "Permission denied" : "Is a directory", false},
      {"cut.d88", nullptr, true},
      {"huge.d88", nullptr, true},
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

// A collection as it lies in folders: -R walks them for images, in the
// byte order of the names, folder by folder, and takes only the files that
// carry an image's extension (the text file is left alone, a link is not
// followed); with -D each image's folders mirror its path, so the two
// game.d88 keep their disks apart, in one run and across runs.
TEST(CollectionFolders, WalkedInOrderAndMirroredUnderTheTarget) {
  ScratchDir in;
  for (const char* folder : {"coll", "coll/b", "coll/b/sub", "coll/b.img"}) {
    fs::create_directory(in.file(folder));
  }
  Fat12Volume a1, b1, b2;
  a1.addFile("A", "TXT", toBytes("a's game\n"));
  b1.addFile("B1", "TXT", toBytes("b's game, disk 1\n"));
  b2.addFile("B2", "TXT", toBytes("b's game, disk 2\n"));
  in.write("coll/game.d88", buildImage({a1.toDisk()}));
  in.write("coll/b/game.d88", buildImage({b1.toDisk(), b2.toDisk()}));
  in.write("coll/b/readme.txt", toBytes("not an image\n"));
  // Cut 100 bytes into track 3: the last cluster of its file is short.
  Fat12Volume d;
  d.addFile("CUT", "TXT", patternBytes(3000, 9), {2, 3, 4});
  Bytes cut = buildImage({d.toDisk()});
  const std::size_t kTrackBytes = kVolSectorsPerTrack * (16 + kVolSectorSize);
  cutImage(cut, 688 + 3 * kTrackBytes + 100);
  in.write("coll/b/sub/cut.D88", cut);
  Fat12Volume c;
  c.addFile("HOLE", "BIN", patternBytes(3000, 5), {2, 3, 4});
  DiskLayout holed = c.toDisk();
  dropSector(holed, clusterPlace(3));
  in.write("coll/b.img/damaged.HDM", buildImage({holed}));
  fs::create_directory_symlink("b", in.file("coll/link"));

  // The order, through a pipe: one heading an image, and a test's fault
  // lines name each image by its path.
  RunResult tested = runDimcut({"--images", "-R", "-t", "coll"}, in.path());
  EXPECT_EQ(tested.status, 2) << tested.err;
  std::vector<std::string> headings, faulted;
  for (const std::string& line : linesOf(tested.out)) {
    if (line.rfind("==> ", 0) == 0) headings.push_back(line);
    if (line.find(": disk 1 ") != std::string::npos)
      faulted.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(headings,
            (std::vector<std::string>{"==> coll/b/game.d88 <==", "==> coll/b/sub/cut.D88 <==",
                                      "==> coll/b.img/damaged.HDM <==", "==> coll/game.d88 <=="}));
  EXPECT_EQ(faulted, (std::vector<std::string>{"coll/b/sub/cut.D88", "coll/b.img/damaged.HDM"}))
      << tested.out;

  // Extracted twice into one target, once by --recursive-images: the same
  // files in the same places; damage is no failure of an extraction, and
  // its closing line says so.
  ScratchDir out;
  for (const char* option : {"-R", "--recursive-images"}) {
    SCOPED_TRACE(option);
    RunResult r =
        runDimcut({option, "-D", "-q", "-C", out.path(), in.file("coll") + "/"}, in.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        hostLines("dimcut: 2 files came out damaged and 1 disk is damaged; -t tells which\n"));
    std::map<std::string, Bytes> tree = out.tree();
    EXPECT_EQ(tree["coll/game/01/A.TXT"], toBytes("a's game\n"));
    EXPECT_EQ(tree["coll/b/game/01/B1.TXT"], toBytes("b's game, disk 1\n"));
    EXPECT_EQ(tree["coll/b/game/02/B2.TXT"], toBytes("b's game, disk 2\n"));
    EXPECT_EQ(tree["coll/b/sub/cut/01/CUT.TXT"].size(), 3000u);
    EXPECT_EQ(tree["coll/b.img/damaged/01/HOLE.BIN"].size(), 3000u);
    std::set<std::string> paths;
    for (const auto& item : tree) paths.insert(item.first);
    EXPECT_EQ(paths,
              (std::set<std::string>{
                  "coll/", "coll/b/", "coll/b/game/", "coll/b/game/01/", "coll/b/game/01/B1.TXT",
                  "coll/b/game/02/", "coll/b/game/02/B2.TXT", "coll/b/sub/", "coll/b/sub/cut/",
                  "coll/b/sub/cut/01/", "coll/b/sub/cut/01/CUT.TXT", "coll/b.img/",
                  "coll/b.img/damaged/", "coll/b.img/damaged/01/", "coll/b.img/damaged/01/HOLE.BIN",
                  "coll/game/", "coll/game/01/", "coll/game/01/A.TXT"}))
        << "nothing for the text file or the link";
  }

  // An operand named directly is read whatever its name; a walk of "."
  // mirrors from inside it.
  RunResult named = runDimcut({"-R", "-t", "coll/b/readme.txt"}, in.path());
  EXPECT_EQ(named.status, 2);
  EXPECT_NE(named.out.find("coll/b/readme.txt: disk 1: the image ends"), std::string::npos)
      << named.out;
  ScratchDir here;
  RunResult dot = runDimcut({"-R", "-D", "-q", "-C", here.path(), "."}, in.file("coll/b"));
  EXPECT_EQ(dot.status, 0) << dot.err;
  std::map<std::string, Bytes> tree = here.tree();
  EXPECT_EQ(tree["game/01/B1.TXT"], toBytes("b's game, disk 1\n"));
  EXPECT_EQ(tree["sub/cut/01/CUT.TXT"].size(), 3000u);
}

// A collection as a script meets it: a tree with two game.d88, a text
// file among the images (left alone), a text file named as an image, an
// image cut short and a damaged one. The listing names the image that is
// none in a JSON object of its own and on standard error, and fails; the
// others are listed in the walk's order. --strict fails an extraction on
// the damaged files it wrote, where nothing failed outright.
TEST(CollectionFolders, ScriptsLearnEveryOutcome) {
  ScratchDir in;
  for (const char* folder : {"coll", "coll/b", "coll/b/sub", "coll/b.img"}) {
    fs::create_directory(in.file(folder));
  }
  Fat12Volume good;
  good.addFile("A", "TXT", toBytes("a game\n"));
  in.write("coll/game.d88", buildImage({good.toDisk()}));
  in.write("coll/b/game.d88", buildImage({good.toDisk(), good.toDisk()}));
  in.write("coll/b/readme.txt", toBytes("not an image\n"));
  in.write("coll/b/notes.d88", toBytes("not an image either, whatever its name\n"));
  Fat12Volume d;
  d.addFile("CUT", "TXT", patternBytes(3000, 9), {2, 3, 4});
  Bytes cut = buildImage({d.toDisk()});
  cutImage(cut, 688 + 3 * kVolSectorsPerTrack * (16 + kVolSectorSize) + 100);
  in.write("coll/b/sub/cut.D88", cut);
  Fat12Volume c;
  c.addFile("HOLE", "BIN", patternBytes(3000, 5), {2, 3, 4});
  DiskLayout holed = c.toDisk();
  dropSector(holed, clusterPlace(3));
  in.write("coll/b.img/damaged.HDM", buildImage({holed}));

  RunResult listed = runDimcut({"-R", "-l", "--json", "coll"}, in.path());
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.err, hostLines("dimcut: coll/b/notes.d88: not a D88 disk image\n"
                                  "dimcut: 5 images, 5 files, 1 failure\n"));
  std::vector<std::string> order;
  for (const Json& object : jsonLines(listed.out)) {
    if (object["type"] == "entry") continue;
    std::string image = object["image"].get<std::string>();
    if (object["type"] == "image") {
      EXPECT_EQ(object["skipped"], "not a D88 disk image");
      image += " skipped";
    }
    if (order.empty() || order.back() != image) order.push_back(image);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"coll/b/game.d88", "coll/b/notes.d88 skipped",
                                             "coll/b/sub/cut.D88", "coll/b.img/damaged.HDM",
                                             "coll/game.d88"}));

  struct Case {
    std::vector<std::string> options;
    const char* operand;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"--strict"},
       "coll",
       1,  // the image that is none: a failure, which wins over damage
       "dimcut: coll/b/notes.d88: not a D88 disk image\n"
       "dimcut: 2 files came out damaged and 1 disk is damaged; -t tells which\n"
       "dimcut: 5 images, 5 files, 1 failure\n"},
      {{"--strict"},
       "coll/b/sub",
       2,
       "dimcut: 1 file came out damaged and 1 disk is damaged; -t tells which\n"},
      {{"--strict"}, "coll/b.img", 2, "dimcut: 1 file came out damaged; -t tells which\n"},
      {{}, "coll/b.img", 0, "dimcut: 1 file came out damaged; -t tells which\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options.empty() ? "" : "--strict ") + c.operand);
    ScratchDir out;
    std::vector<std::string> args = {"-R", "-D", "-q", "-C", out.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.operand);
    RunResult r = runDimcut(args, in.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, hostLines(c.err));
  }
}

// A folder of the walk that cannot be read is named with why, and fails
// the run; the images found elsewhere are read all the same.
TEST(CollectionFolders, AFolderThatCannotBeReadIsNamed) {
  if (!testingNativeProcess()) GTEST_SKIP() << "strace sees only a program of this host";
  std::string strace = findTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  ScratchDir in;
  fs::create_directories(in.file("coll/bad"));
  Fat12Volume v;
  v.addFile("A", "TXT", toBytes("a\n"));
  in.write("coll/a.d88", buildImage({v.toDisk()}));
  in.write("coll/bad/b.d88", buildImage({v.toDisk()}));
  RunOptions options;
  options.wrapper = {strace, "-f",
                     "-o",   "/dev/null",
                     "-e",   "trace=getdents64,getdents",
                     "-e",   "inject=getdents64,getdents:error=EIO",
                     "-P",   in.file("coll/bad")};
  // A leak check cannot run under ptrace.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  RunResult r = runDimcut({"-R", "-l", "coll"}, in.path(), options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "dimcut: coll/bad: Input/output error\ndimcut: 2 images, 1 file, 1 failure\n");
  EXPECT_EQ(linesOf(r.out).front(), "==> coll/a.d88 <==");
}

// An image's folder, and a walked folder's, never share a path: the folder
// "b", walked first, keeps its name, and "b.d88" beside it gets "b-2"; an
// image named as a disk's folder ("01.d88") is no disk.
TEST(CollectionFolders, AnImageNamedAsAFolderKeepsApart) {
  ScratchDir in, out;
  fs::create_directories(in.file("coll/b"));
  Fat12Volume one, two, three;
  one.addFile("ONE", "TXT", toBytes("1\n"));
  two.addFile("TWO", "TXT", toBytes("2\n"));
  three.addFile("THREE", "TXT", toBytes("3\n"));
  in.write("coll/b.d88", buildImage({one.toDisk()}));
  in.write("coll/b/01.d88", buildImage({two.toDisk()}));
  in.write("coll/b/x.d88", buildImage({three.toDisk()}));
  RunResult r = runDimcut({"-R", "-D", "-q", "-C", out.path(), "coll"}, in.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Bytes> tree = out.tree();
  std::set<std::string> paths;
  for (const auto& item : tree) paths.insert(item.first);
  EXPECT_EQ(paths, (std::set<std::string>{"coll/", "coll/b/", "coll/b/01/", "coll/b/01/01/",
                                          "coll/b/01/01/TWO.TXT", "coll/b/x/", "coll/b/x/01/",
                                          "coll/b/x/01/THREE.TXT", "coll/b-2/", "coll/b-2/01/",
                                          "coll/b-2/01/ONE.TXT"}));
  EXPECT_EQ(tree["coll/b-2/01/ONE.TXT"], toBytes("1\n"));
  EXPECT_EQ(tree["coll/b/01/01/TWO.TXT"], toBytes("2\n"));
}

// With -D and a selection, an image or disk of which nothing is taken
// leaves no folder, on every layout; a disk that gives a file keeps its
// number, "01" on a single-disk image too.
TEST(CollectionFolders, NoFolderWhereNothingMatched) {
  struct Layout {
    const char* what;
    FatFormat format;
  };
  for (const Layout& l :
       {Layout{"fixed", FatFormat::fixedLayout()}, Layout{"2HD", FatFormat::twoHD()},
        Layout{"720K", FatFormat::twoDD720()}, Layout{"1440K", FatFormat::highDensity1440()},
        Layout{"320K", FatFormat::doubleSided320()}, Layout{"360K", FatFormat::doubleSided360()}}) {
    SCOPED_TRACE(l.what);
    auto volume = [&l](const char* name) {
      Fat12Volume v(l.format);
      if (l.format.sectorSize != FatFormat::fixedLayout().sectorSize ||
          l.format.totalSectors() != FatFormat::fixedLayout().totalSectors()) {
        v.writeParameterBlock();
      }
      v.addFile(name, "TXT", toBytes(std::string(name) + "\n"));
      return v;
    };
    ScratchDir in;
    in.write("two.d88", buildImage({volume("OTHER").toDisk(), volume("KEEP").toDisk()}));
    in.write("one.d88", buildImage({volume("KEEP").toDisk()}));
    in.write("none.d88", buildImage({volume("OTHER").toDisk()}));
    for (const std::vector<std::string>& selection :
         {std::vector<std::string>{"-i", "keep.txt"}, std::vector<std::string>{"-x", "other.*"}}) {
      SCOPED_TRACE(selection[0]);
      ScratchDir out;
      std::vector<std::string> args = {"--images", "-D", "-q", "-C", out.path()};
      args.insert(args.end(), selection.begin(), selection.end());
      for (const char* image : {"two.d88", "one.d88", "none.d88"}) args.push_back(image);
      RunResult r = runDimcut(args, in.path());
      EXPECT_EQ(r.status, 0) << r.err;
      std::set<std::string> paths;
      for (const auto& item : out.tree()) paths.insert(item.first);
      EXPECT_EQ(paths, (std::set<std::string>{"two/", "two/02/", "two/02/KEEP.TXT", "one/",
                                              "one/01/", "one/01/KEEP.TXT"}));
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
