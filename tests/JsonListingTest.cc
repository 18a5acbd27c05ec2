// The JSON listing (--json) on the built binary, parsed by a JSON library
// and checked field by field against what the image holds: names in
// Shift_JIS and bytes that are no character, dates that are not valid,
// write protection, the chain's length, where each file was written and
// the faults a test finds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

using Json = nlohmann::json;

const std::string kKanaSjis = "\x83\x65\x83\x58\x83\x67";              // テスト
const std::string kKanaUtf8 = "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88";  // テスト
const std::string kReplacement = "\xef\xbf\xbd";                       // U+FFFD
const std::string kE58fUtf8 = "\xe8\x9c\xbf";                          // 0xE5 0x8F

// Disk 1, "テストDISK", write-protected, without track 79: the label VOL,
// テスト.TXT, a name of bytes that are no character, a name starting with
// 0x05, a file dated in month 13, one with four attributes, DOCS, and
// BROKEN.DAT whose chain runs into a free cluster. Disk 2: one file.
Bytes jsonImage() {
  Fat12Volume v;
  v.addLabel("VOL");
  v.addFile(kKanaSjis, "TXT", patternBytes(100, 1));      // cluster 2
  v.addFile("\xA0\x85\x40", "BIN", patternBytes(10, 2));  // 3
  v.addFile(
      "\x05\x8f"
      "A",
      "TXT", patternBytes(20, 3));                             // 4
  int dated = v.addFile("DATED", "TXT", patternBytes(30, 4));  // 5
  v.addFile("ATTRS", "SYS", patternBytes(40, 5), {}, 0x27);    // 6
  v.addSubdirectory(0, "DOCS", 100);
  v.addFile("BROKEN", "DAT", patternBytes(3000, 6), {7, 8, 9});
  v.setFat(8, 0);
  uint16_t monthThirteen = static_cast<uint16_t>((15 << 9) | (13 << 5) | 2);
  v.entry(dated)[24] = static_cast<uint8_t>(monthThirteen);
  v.entry(dated)[25] = static_cast<uint8_t>(monthThirteen >> 8);
  DiskLayout first = v.toDisk(kKanaSjis + "DISK");
  first.writeProtect = 0x10;
  first.tracks.erase(79);

  Fat12Volume w;
  w.addFile("ONLY", "TXT", patternBytes(5, 7));
  DiskLayout second = w.toDisk("SECOND");
  second.mediaType = 0x10;
  return buildImage({first, second});
}

// The listing's objects, each line checked first: ended by the host's line
// end, and UTF-8 with no control byte raw.
std::vector<Json> parseLines(const std::string& out) {
  std::string end = hostLines("\n");
  for (std::size_t at = 0; at < out.size();) {
    std::size_t next = out.find(end, at);
    EXPECT_NE(next, std::string::npos) << "a line without its end";
    if (next == std::string::npos) break;
    std::string line = out.substr(at, next - at);
    // UTF-8 as it is (the reader rejects anything else), with no control
    // byte left unescaped and no character escaped that needs no escape.
    for (unsigned char b : line) EXPECT_GE(b, 0x20) << "a raw control byte: " << line;
    EXPECT_EQ(line.find("\\u30"), std::string::npos) << "kana escaped: " << line;
    EXPECT_EQ(line.find("\\ufffd"), std::string::npos) << "U+FFFD escaped: " << line;
    at = next + end.size();
  }
  return jsonLines(out);
}

struct EntryExpectation {
  const char* path;
  std::string name;
  const char* nameHex;
  const char* kind;
  int size;
  const char* time;
  bool timeValid;
  const char* attributes;
  int firstCluster;
  int clusters;
};

const EntryExpectation kFirstDisk[] = {
    {"VOL", "VOL", "564f4c", "label", 0, "1995-04-02T12:00:00", true, "V", 0, 0},
    {nullptr, kKanaUtf8 + ".TXT", "8365835883672e545854", "file", 100, "1995-04-02T12:00:00", true,
     "A", 2, 1},
    {nullptr, kReplacement + kReplacement + "@.BIN", "a085402e42494e", "file", 10,
     "1995-04-02T12:00:00", true, "A", 3, 1},
    {nullptr, kE58fUtf8 + "A.TXT", "058f412e545854", "file", 20, "1995-04-02T12:00:00", true, "A",
     4, 1},
    {"DATED.TXT", "DATED.TXT", "44415445442e545854", "file", 30, "1995-13-02T12:00:00", false, "A",
     5, 1},
    {"ATTRS.SYS", "ATTRS.SYS", "41545452532e535953", "file", 40, "1995-04-02T12:00:00", true,
     "ASHR", 6, 1},
    {"DOCS", "DOCS", "444f4353", "directory", 0, "1995-04-02T12:00:00", true, "D", 100, 1},
    {"BROKEN.DAT", "BROKEN.DAT", "42524f4b454e2e444154", "file", 3000, "1995-04-02T12:00:00", true,
     "A", 7, 2},
};

// The objects are taken as copies: a missing field reads as null there.
void expectEntry(Json got, const EntryExpectation& e, int disk) {
  SCOPED_TRACE(got.dump());
  EXPECT_EQ(got["type"], "entry");
  EXPECT_EQ(got["disk"], disk);
  EXPECT_EQ(got["path"], e.path != nullptr ? std::string(e.path) : e.name);
  EXPECT_EQ(got["name"], e.name);
  EXPECT_EQ(got["nameHex"], e.nameHex);
  EXPECT_EQ(got["kind"], e.kind);
  EXPECT_EQ(got["size"], e.size);
  EXPECT_EQ(got["time"], e.time);
  EXPECT_EQ(got["timeValid"], e.timeValid);
  EXPECT_EQ(got["attributes"], e.attributes);
  EXPECT_EQ(got["firstCluster"], e.firstCluster);
  EXPECT_EQ(got["clusters"], e.clusters);
}

void expectDisks(const std::vector<Json>& objects) {
  ASSERT_EQ(objects.size(), 1u + 8u + 1u + 1u);
  Json first = objects[0];
  EXPECT_EQ(first["type"], "disk");
  EXPECT_EQ(first["disk"], 1);
  EXPECT_EQ(first["name"], kKanaUtf8 + "DISK");
  EXPECT_EQ(first["nameHex"], "8365835883674449534b");
  EXPECT_EQ(first["writeProtected"], true);
  EXPECT_EQ(first["mediaType"], 0x20);
  EXPECT_EQ(first["size"], 688 + 395 * (16 + 1024));
  EXPECT_EQ(first["tracks"], 79);
  for (int i = 0; i < 8; ++i) expectEntry(objects[1 + i], kFirstDisk[i], 1);
  Json second = objects[9];
  EXPECT_EQ(second["disk"], 2);
  EXPECT_EQ(second["name"], "SECOND");
  EXPECT_EQ(second["writeProtected"], false);
  EXPECT_EQ(second["mediaType"], 0x10);
  EXPECT_EQ(second["tracks"], 80);
  expectEntry(objects[10],
              EntryExpectation{"ONLY.TXT", "ONLY.TXT", "4f4e4c592e545854", "file", 5,
                               "1995-04-02T12:00:00", true, "A", 2, 1},
              2);
}

class JsonListingTest : public ::testing::Test {
 protected:
  void SetUp() override { images_.write("image.d88", jsonImage()); }
  RunResult run(std::vector<std::string> args) {
    args.push_back(images_.file("image.d88"));
    return runDimcut(args, cwd_.path());
  }
  ScratchDir images_;
  ScratchDir cwd_;
};

// A test: every field, and the faults as a list (empty where there are
// none), each with its kind and words; status 2 for the damage.
TEST_F(JsonListingTest, TestGivesEveryFieldAndTheFaults) {
  RunResult r = run({"-t", "--json"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  std::vector<Json> objects = parseLines(r.out);
  expectDisks(objects);
  if (objects.size() != 11u) return;
  // BROKEN.DAT's chain, cut after cluster 8, leaves cluster 9 in use.
  Json lost = {{{"kind", "clusters-lost"},
                {"text", "cluster 9 is marked in use, but no file or directory reaches it"}}};
  EXPECT_EQ(objects[0]["faults"], lost);
  EXPECT_EQ(objects[1]["faults"], Json::array());
  Json dated = objects[5]["faults"];
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(dated[0]["kind"], "date-invalid");
  EXPECT_EQ(dated[0]["text"], "date 1995/13/02 is not a valid date");
  Json broken = objects[8]["faults"];
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0]["kind"], "chain-broken");
  EXPECT_EQ(broken[0]["text"],
            "chain ends after 2 of 3 clusters (cluster 8 is marked free); the file gets 2048 of "
            "3000 bytes");
  for (const Json& o : objects) EXPECT_EQ(o.count("written"), 0u);
  EXPECT_EQ(cwd_.files().size(), 0u);
}

// A listing: the same objects, without faults or written files.
TEST_F(JsonListingTest, ListingGivesTheSameFields) {
  RunResult r = run({"-l", "--json"});
  EXPECT_EQ(r.status, 0);
  std::vector<Json> objects = parseLines(r.out);
  expectDisks(objects);
  // The names stand in the lines as the characters they are, so that a
  // search for them in the text finds them.
  EXPECT_NE(r.out.find("\"name\":\"" + kKanaUtf8 + "DISK\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"path\":\"" + kKanaUtf8 + ".TXT\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"name\":\"" + kReplacement + kReplacement + "@.BIN\""), std::string::npos)
      << r.out;
  for (const Json& o : objects) {
    EXPECT_EQ(o.count("faults"), 0u);
    EXPECT_EQ(o.count("written"), 0u);
  }
}

// An extraction names the file each entry was written to, from the target
// folder, and null for what is not written; damage does not change its
// status.
TEST_F(JsonListingTest, ExtractionTellsWhereEachFileWent) {
  if (testingWindowsHost()) GTEST_SKIP() << "host names of the POSIX build";
  RunResult r = run({"--json", "-D"});
  EXPECT_EQ(r.status, 0);
  std::vector<Json> objects = parseLines(r.out);
  expectDisks(objects);
  if (objects.size() != 11u) return;
  std::vector<std::pair<int, std::string>> files = {{2, "01/" + kKanaUtf8 + ".TXT"},
                                                    {5, "01/DATED.TXT"},
                                                    {6, "01/ATTRS.SYS"},
                                                    {8, "01/BROKEN.DAT"},
                                                    {10, "02/ONLY.TXT"}};
  for (const auto& [index, path] : files) {
    EXPECT_EQ(objects[index]["written"], path);
    EXPECT_FALSE(readFile(cwd_.file(path)).empty()) << path;
  }
  EXPECT_EQ(objects[1]["written"], Json(nullptr)) << "a label is not written";
  EXPECT_EQ(objects[7]["written"], Json(nullptr)) << "nor is a directory without -r";
}

// Disk 1 holds A.TXT twice, B.TXT between them; disk 2 holds A.TXT again.
Bytes repeatedNameImage() {
  Fat12Volume first;
  first.addFile("A", "TXT", toBytes("first"));
  first.addFile("B", "TXT", toBytes("b"));
  first.addFile("A", "TXT", toBytes("second"));
  Fat12Volume second;
  second.addFile("A", "TXT", toBytes("third"));
  return buildImage({first.toDisk(), second.toDisk()});
}

// A file written over an earlier file of the run names the entry that
// wrote it, as its disk and path: a later entry of the same name on the
// same disk, or on a later disk where the disks share the folder. A test
// reports the second entry of a name in a directory as a fault.
TEST(JsonReplacedTest, FileWrittenOverAnotherNamesItsEntry) {
  if (testingWindowsHost()) GTEST_SKIP() << "host names of the POSIX build";
  struct Case {
    std::vector<std::string> args;
    std::vector<int> replacedDisk;  // for each entry: the disk of the entry it replaced, or 0
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {{}, {0, 0, 1, 1}, {{"A.TXT", "third"}}},
      {{"-D"}, {0, 0, 1, 0}, {{"01/A.TXT", "second"}, {"02/A.TXT", "third"}}},
      {{"-n"}, {0, 0, 0, 0}, {{"A.TXT", "first"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.empty() ? "alone" : k.args[0]);
    ScratchDir input, cwd;
    input.write("image.d88", repeatedNameImage());
    std::vector<std::string> args = k.args;
    args.push_back("--json");
    args.push_back(input.file("image.d88"));
    RunResult r = runDimcut(args, cwd.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<Json> entries;
    for (const Json& object : parseLines(r.out)) {
      if (object["type"] == "entry") entries.push_back(object);
    }
    ASSERT_EQ(entries.size(), 4u) << r.out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (k.replacedDisk[i] == 0) {
        EXPECT_FALSE(entries[i].contains("replaces")) << entries[i];
        continue;
      }
      Json expected = {{"disk", k.replacedDisk[i]}, {"path", "A.TXT"}, {"pathHex", "412e545854"}};
      EXPECT_EQ(entries[i]["replaces"], expected) << entries[i];
    }
    for (const auto& [path, text] : k.files) EXPECT_EQ(readFile(cwd.file(path)), toBytes(text));
  }

  // Images that share the folder: the second's first A.TXT writes over
  // the first's last, and names its image.
  {
    ScratchDir cwd;
    cwd.write("one.d88", repeatedNameImage());
    cwd.write("two.d88", repeatedNameImage());
    RunResult r = runDimcut({"--images", "--json", "one.d88", "two.d88"}, cwd.path());
    std::vector<Json> entries;
    for (const Json& object : parseLines(r.out)) {
      if (object["type"] == "entry") entries.push_back(object);
    }
    ASSERT_EQ(entries.size(), 8u) << r.out;
    Json expected = {
        {"image", "one.d88"}, {"disk", 2}, {"path", "A.TXT"}, {"pathHex", "412e545854"}};
    EXPECT_EQ(entries[4]["replaces"], expected) << entries[4];
  }

  ScratchDir input, cwd;
  input.write("image.d88", repeatedNameImage());
  RunResult tested = runDimcut({"-t", "--json", input.file("image.d88")}, cwd.path());
  EXPECT_EQ(tested.status, 2) << tested.out;
  std::vector<std::string> kinds;
  for (const Json& object : parseLines(tested.out)) {
    for (const Json& fault : object["faults"]) {
      kinds.push_back(object.value("path", "disk") + " " + fault["kind"].get<std::string>());
    }
  }
  EXPECT_EQ(kinds, std::vector<std::string>{"A.TXT duplicate-entry"}) << tested.out;
}

// An image that ends inside the header of a disk after the last: a test
// ends its listing with an object for the image as a whole.
TEST(JsonImageTest, ImageCutInsideAHeaderEndsTheListing) {
  Fat12Volume v;
  v.addFile("ONLY", "TXT", patternBytes(5, 7));
  Bytes image = buildImage({v.toDisk()});
  std::size_t whole = image.size();
  image.insert(image.end(), 100, 0);
  ScratchDir cwd;
  cwd.write("image.d88", image);
  RunResult r = runDimcut({"-t", "--json", "image.d88"}, cwd.path());
  EXPECT_EQ(r.status, 2);
  std::vector<Json> objects = parseLines(r.out);
  ASSERT_EQ(objects.size(), 3u);
  Json last = objects[2];
  EXPECT_EQ(last["type"], "image");
  EXPECT_EQ(last["disks"], 1);
  EXPECT_EQ(last["size"], whole + 100);
  ASSERT_EQ(last["faults"].size(), 1u);
  EXPECT_EQ(last["faults"][0]["kind"], "image-ends-in-header");
  EXPECT_EQ(last["faults"][0]["text"],
            "the image ends 100 bytes into the disk's header of 688 bytes");

  RunResult listed = runDimcut({"-l", "--json", "image.d88"}, cwd.path());
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(parseLines(listed.out).size(), 2u) << "only a test reports the image's faults";
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
