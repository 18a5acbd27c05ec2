// The browser core's functions, built natively: what the page reads of
// disks, entries and files, where each file goes in a zip, which entries a
// pattern takes, the preview, and how the functions answer indexes, disks
// and input that do not exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "extract/FaultWording.h"
#include "testkit/ImageBuilder.h"
#include "tests/support/JsonLines.h"

extern "C" {
unsigned char* dimcut_image_buffer(int32_t size);
int32_t dimcut_open(int32_t size);
const char* dimcut_image_json();
const char* dimcut_load_disk(int32_t index, int32_t recursive);
int32_t dimcut_disk_end(int32_t index);
int32_t dimcut_disk_reach();
int32_t dimcut_walk_disk(int32_t index, int32_t recursive);
const char* dimcut_listing();
int32_t dimcut_file_size(int32_t index);
const unsigned char* dimcut_file_bytes(int32_t index);
const char* dimcut_preview(int32_t index);
int32_t dimcut_set_patterns(const char* text);
const unsigned char* dimcut_match_disk(int32_t index, int32_t recursive);
const char* dimcut_unfound_patterns();
const char* dimcut_zip_plan(int32_t recursive, const int32_t* chosen, int32_t length);
}

namespace dimcut {
namespace testing {
namespace {

using nlohmann::json;

int openImage(const Bytes& image) {
  unsigned char* buffer = dimcut_image_buffer(static_cast<int32_t>(image.size()));
  if (buffer == nullptr) return -2;
  if (!image.empty()) std::memcpy(buffer, image.data(), image.size());
  return dimcut_open(static_cast<int32_t>(image.size()));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The core's JSON Lines answer, none where it gave none.
std::vector<json> lines(const char* text) {
  return text == nullptr ? std::vector<json>() : jsonLines(text);
}

// The zip plan's items as "file:PATH" and "folder:PATH", and its refusals as
// "refused:DISK/ENTRY".
std::vector<std::string> planOf(const std::vector<json>& plan) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < plan.size(); ++i) {
    const json& o = plan[i];
    if (o["type"] == "refused") {
      out.push_back("refused:" + std::to_string(o["disk"].get<int>()) + "/" +
                    std::to_string(o["entry"].get<int>()));
    } else {
      out.push_back(o["type"].get<std::string>() + ":" + o["path"].get<std::string>());
    }
  }
  return out;
}

TEST(WebCore, DisksCarryNameMediaWriteProtectionAndFaults) {
  struct Case {
    uint8_t protectByte;
    uint8_t mediaType;
  };
  const Case cases[] = {{0x00, 0x00}, {0x10, 0x10}, {0xFF, 0x20}};
  std::vector<DiskLayout> disks;
  for (const Case& c : cases) {
    Fat12Volume v;
    v.addFile("A", "TXT", text("a"));
    DiskLayout d = v.toDisk("DISK" + std::to_string(disks.size()));
    d.mediaType = c.mediaType;
    disks.push_back(d);
  }
  dropSector(disks[2], sectorPlace(10));  // the allocation table: a fault of the disk
  Bytes image = buildImage(disks);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    setByte(image, static_cast<std::size_t>(diskStart(disks, static_cast<int>(i))) + 26,
            cases[i].protectByte);
  }
  ASSERT_EQ(openImage(image), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<json> disk = lines(dimcut_load_disk(i, 0));
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0]["type"], "disk");
    EXPECT_EQ(disk[0]["disk"], i + 1);
    EXPECT_EQ(disk[0]["name"], "DISK" + std::to_string(i));
    EXPECT_EQ(disk[0]["writeProtected"], (cases[i].protectByte & 0x10) != 0);
    EXPECT_EQ(disk[0]["mediaType"], cases[i].mediaType);
    EXPECT_EQ(disk[0]["faults"].size(), i == 2 ? 1u : 0u);
  }
  // A disk that is not there: nothing, and nothing walked.
  EXPECT_EQ(dimcut_load_disk(3, 0), nullptr);
  EXPECT_EQ(dimcut_walk_disk(-1, 0), -1);
  EXPECT_EQ(dimcut_file_size(0), -1);
}

// The page lists each disk as soon as the part of the image read so far
// holds all it reads of the disk (its reach). A disk loaded from the
// image's first bytes up to its reach, or more, is the disk the whole image
// holds; with a byte fewer the reach says that more is needed. Disks with
// tracks outside their size, a size beyond its tracks, a record running
// past its track, a disk of another layout, a subdirectory, and a last disk
// the file cuts short.
TEST(WebCore, ADiskIsKnownFromTheImageUpToItsReach) {
  std::vector<DiskLayout> disks;
  {
    Fat12Volume v;
    v.addFile("PLAIN", "TXT", patternBytes(5000, 1));
    int dir = v.addDirectory("SUB", 20);
    v.addFileIn(dir, "IN", "TXT", text("in a folder"));
    disks.push_back(v.toDisk("PLAIN"));
  }
  {
    Fat12Volume v;
    v.addFile("OUTSIDE", "TXT", patternBytes(3000, 2));
    DiskLayout d = v.toDisk("OUTSIDE");
    d.trackEntryField[7] = 900000;  // past the disk's end, inside the next one
    disks.push_back(d);
  }
  {
    Fat12Volume v;
    v.addFile("RUNON", "TXT", patternBytes(1500, 4));
    DiskLayout d = v.toDisk("RUNON");
    d.tracks[kVolTracks - 1].sectors.back().dataSizeField = 65535;
    disks.push_back(d);
  }
  {
    Fat12Volume v(FatFormat::twoHD());
    v.addFile("HIGH", "TXT", patternBytes(9000, 5));
    disks.push_back(v.toDisk("2HD"));
  }
  {
    Fat12Volume v;
    v.addFile("CUT", "TXT", patternBytes(4000, 6));
    disks.push_back(v.toDisk("CUT"));
  }
  // The second disk states 100,000 bytes more than its tracks take, and
  // the image holds them: more than any read of it reaches.
  const int64_t padded = diskStart(disks, 2);
  disks[1].diskSizeField = padded - diskStart(disks, 1) + 100000;
  Bytes image = buildImage(disks);
  image.insert(image.begin() + padded, 100000, 0);
  cutImage(image, image.size() - 100000);
  const int32_t size = static_cast<int32_t>(image.size());

  // The image as the page has it while reading: its first `length` bytes,
  // the rest of the room not yet written.
  auto openFirst = [&](int32_t length) {
    unsigned char* room = dimcut_image_buffer(size);
    std::memset(room, 0, static_cast<std::size_t>(size));
    std::memcpy(room, image.data(), static_cast<std::size_t>(length));
    return dimcut_open(length);
  };
  for (int recursive = 0; recursive <= 1; ++recursive) {
    ASSERT_EQ(openFirst(size), static_cast<int>(disks.size()));
    std::vector<std::string> whole;
    std::vector<int32_t> reach;
    for (int d = 0; d < static_cast<int>(disks.size()); ++d) {
      int32_t end = dimcut_disk_end(d);
      const char* text = dimcut_load_disk(d, recursive);
      whole.push_back(text != nullptr ? text : "(none)");
      reach.push_back(dimcut_disk_reach());
      EXPECT_GE(reach.back(), end) << d;
      EXPECT_GE(end, diskStart(disks, d) + 688) << d;
    }
    // The last disk runs past the file's end: no part of the file but the
    // whole has all of it there is.
    EXPECT_GT(reach.back(), size);
    for (int d = 0; d < static_cast<int>(disks.size()); ++d) {
      SCOPED_TRACE("disk " + std::to_string(d) + (recursive ? ", -r" : ""));
      for (int32_t length :
           {reach[d], std::min(size, reach[d] + 1), std::min(size, reach[d] + 70000)}) {
        if (reach[d] > size) break;
        ASSERT_GT(openFirst(length), d);
        const char* text = dimcut_load_disk(d, recursive);
        EXPECT_EQ(text != nullptr ? text : "(none)", whole[d]) << length;
        EXPECT_EQ(dimcut_disk_reach(), reach[d]) << length;
      }
      int32_t fewer = std::min(size, reach[d]) - 1;
      if (openFirst(fewer) > d) {
        dimcut_load_disk(d, recursive);
        EXPECT_GT(dimcut_disk_reach(), fewer);
      }
    }
  }
}

TEST(WebCore, EntriesGiveListingTextsFilesAndTheirBytes) {
  Fat12Volume v;
  v.addLabel("LABEL");
  Bytes story = patternBytes(2500, 3);
  v.addFile("STORY", "TXT", story, {5, 3, 9});
  v.addFile("EMPTY", "", Bytes());
  v.addDirectory("DOCS", 20);
  v.addFile("\x83\x51\x81\x5B\x83\x80", "TXT", text("game"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 6u);

  struct Want {
    const char* path;
    const char* kind;
    int bytes;
    const char* letters;
    const char* file;  // null: none
  };
  const Want want[] = {
      {"LABEL", "label", 0, "V", nullptr},
      {"STORY.TXT", "file", 2500, "A", "STORY.TXT"},
      {"EMPTY", "file", 0, "A", "EMPTY"},
      {"DOCS", "directory", 0, "D", nullptr},
      {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.TXT", "file", 4, "A",
       "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.TXT"},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].path);
    const json& e = disk[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(e["path"], want[i].path);
    EXPECT_EQ(e["kind"], want[i].kind);
    EXPECT_EQ(e["page"]["index"], i);
    EXPECT_EQ(e["page"]["date"], "1995/04/02");
    EXPECT_EQ(e["page"]["clock"], "12:00:00");
    EXPECT_EQ(e["page"]["letters"], want[i].letters);
    EXPECT_EQ(e["page"]["bytes"], want[i].bytes);
    if (want[i].file == nullptr) {
      EXPECT_TRUE(e["page"]["file"].is_null());
    } else {
      EXPECT_EQ(e["page"]["file"], want[i].file);
    }
    EXPECT_EQ(dimcut_file_size(i), e["kind"] == "file" ? want[i].bytes : -1);
  }
  const unsigned char* bytes = dimcut_file_bytes(1);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + 2500), story);
  EXPECT_NE(dimcut_file_bytes(2), nullptr);  // an empty file still has bytes to read: none
  EXPECT_EQ(dimcut_file_bytes(0), nullptr);  // a label is no file
  EXPECT_EQ(dimcut_file_bytes(3), nullptr);  // nor a directory
  for (int outside : {-1, 5, 1 << 30}) {
    EXPECT_EQ(dimcut_file_size(outside), -1);
    EXPECT_EQ(dimcut_file_bytes(outside), nullptr);
    EXPECT_EQ(dimcut_preview(outside), nullptr);
  }
  // The listing as the command writes it into a pipe: the names' own bytes.
  std::string listing = dimcut_listing();
  EXPECT_EQ(listing.substr(0, 48), "LABEL               0 1995/04/02 12:00:00 V    \n");
  EXPECT_NE(listing.find("\x83\x51\x81\x5B\x83\x80.TXT          4 1995/04/02"), std::string::npos);
}

// A slot of a long name is no entry of its own: marked so, with no fault of
// its "date", which holds characters of the name.
TEST(WebCore, SlotsOfLongNamesAreMarkedAndNotChecked) {
  Fat12Volume v;
  EntryLayout slot;
  slot.name = "\x41\x6c";
  slot.attributes = 0x0F;
  slot.date = 0xFFFF;
  slot.time = 0xFFFF;
  v.addEntry(slot);
  v.addFile("LONGNA~1", "TXT", text("long"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 3u);
  EXPECT_EQ(disk[1]["page"]["longNameSlot"], true);
  EXPECT_TRUE(disk[1]["faults"].empty());
  EXPECT_FALSE(disk[2]["page"].contains("longNameSlot"));
  EXPECT_EQ(disk[2]["page"]["file"], "LONGNA~1.TXT");
}

TEST(WebCore, DamagedFilesCarryTheirFaults) {
  Fat12Volume v;
  v.addFile("SHORT", "TXT", patternBytes(3000, 1), {30, 31, 32});
  v.setFat(31, 0);
  v.addFile("FINE", "TXT", text("fine"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 3u);
  ASSERT_EQ(disk[1]["faults"].size(), 1u);
  EXPECT_EQ(disk[1]["faults"][0]["kind"], "chain-broken");
  EXPECT_EQ(disk[1]["page"]["bytes"], 2048);
  EXPECT_EQ(disk[1]["size"], 3000);
  EXPECT_TRUE(disk[2]["faults"].empty());
}

// The page decides a disk's layout and reads its sectors' status as the
// command does: a 2HD disk whose odd first tracks lost sectors 6 to 8 and
// a 720 KB disk whose track table lacks its last cylinder keep the layout
// of their parameter block; a fixed disk's sector status 0x10 is a
// deleted-data mark, 0xA0 an ID CRC error.
TEST(WebCore, LayoutsAndSectorStatusAreThoseOfTheCommand) {
  Bytes kept = patternBytes(3000, 7);
  Bytes cut = patternBytes(4096, 8);
  std::vector<DiskLayout> disks;
  {
    Fat12Volume v(FatFormat::twoHD());
    v.writeParameterBlock();
    v.addFile("KEPT", "BIN", kept, {100, 101, 102});
    DiskLayout d = v.toDisk("LOST");
    for (int t : {1, 3, 5, 7}) {
      for (int r = 6; r <= 8; ++r) dropSector(d, SectorPlace{t, r});
    }
    disks.push_back(d);
  }
  {
    Fat12Volume v(FatFormat::twoDD720());
    v.writeParameterBlock();
    v.addFile("KEPT", "BIN", kept, {10, 11, 12});
    // Clusters of two sectors: the first two in cylinder 77, the last two
    // in cylinder 79, which the track table lacks.
    v.addFile("CUT", "BIN", cut, {690, 691, 708, 709});
    DiskLayout d = v.toDisk("SHORT");
    d.tracks.erase(158);
    d.tracks.erase(159);
    disks.push_back(d);
  }
  {
    Fat12Volume v;
    v.addFile("MARKED", "TXT", text("marked"), {2});
    v.addFile("ID", "TXT", text("id"), {3});
    DiskLayout d = v.toDisk("STATUS");
    setSectorStatus(d, clusterPlace(2), 0x10);
    setSectorStatus(d, clusterPlace(3), 0xA0);
    disks.push_back(d);
  }
  ASSERT_EQ(openImage(buildImage(disks)), 3);

  for (int d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    std::vector<json> disk = lines(dimcut_load_disk(d, 0));
    ASSERT_GE(disk.size(), 2u);
    EXPECT_EQ(disk[0]["layout"]["source"], "parameter-block");
    EXPECT_EQ(disk[1]["path"], "KEPT.BIN");
    EXPECT_TRUE(disk[1]["faults"].empty()) << disk[1]["faults"].dump();
    const unsigned char* bytes = dimcut_file_bytes(0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(Bytes(bytes, bytes + kept.size()), kept);
  }
  std::vector<json> shortDisk = lines(dimcut_load_disk(1, 0));
  ASSERT_EQ(shortDisk.size(), 3u);
  std::vector<std::string> kinds;
  for (const json& f : shortDisk[2]["faults"]) kinds.push_back(f["kind"]);
  EXPECT_EQ(kinds, std::vector<std::string>{"sector-missing"}) << shortDisk[2]["faults"].dump();
  // The four sectors follow each other: one fault for the run.
  EXPECT_EQ(shortDisk[2]["faults"][0]["text"], "track 158 sectors 5-8 are missing");
  const unsigned char* bytes = dimcut_file_bytes(1);
  ASSERT_NE(bytes, nullptr);
  Bytes expected(cut.begin(), cut.begin() + 2048);
  expected.resize(cut.size(), 0);
  EXPECT_EQ(Bytes(bytes, bytes + cut.size()), expected);

  std::vector<json> status = lines(dimcut_load_disk(2, 0));
  ASSERT_EQ(status.size(), 3u);
  ASSERT_EQ(status[1]["faults"].size(), 1u);
  EXPECT_EQ(status[1]["faults"][0]["kind"], "sector-deleted");
  ASSERT_EQ(status[2]["faults"].size(), 1u);
  EXPECT_EQ(status[2]["faults"][0]["kind"], "sector-status");
  EXPECT_EQ(status[2]["faults"][0]["text"], "track 2 sector 5 has an ID CRC error");
}

TEST(WebCore, EntriesThatShareAZipNameGetNoFileAndSayWhy) {
  Fat12Volume v;
  v.addFile("A/B", "TXT", text("1"));
  v.addFile(
      "A\x01"
      "B",
      "TXT", text("2"));
  v.addFile("read", "me", text("3"));
  v.addFile("READ", "ME", text("4"));
  v.addFile("C:\\X", "TXT", text("5"));
  v.addFile(".", "", text("6"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 7u);
  const char* files[] = {"A_B.TXT", nullptr, "read.me", nullptr, "C__X.TXT", nullptr};
  const char* reasons[] = {
      nullptr, "its name A_B.TXT is taken by the file of A/B.TXT",
      nullptr, "its name READ.ME is taken by the file of read.me",
      nullptr, "the name gives no file name this host can use",
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const json& page = disk[static_cast<std::size_t>(i) + 1]["page"];
    if (files[i] != nullptr) {
      EXPECT_EQ(page["file"], files[i]);
      EXPECT_TRUE(page["reason"].is_null());
    } else {
      EXPECT_TRUE(page["file"].is_null());
      EXPECT_EQ(page["reason"], reasons[i]);
    }
  }
}

// A name twice on a disk: the later entry's file takes the place of the
// earlier one's in the zip and names it, as the command's extraction
// does; the earlier one says why it has none; a test's fault marks the
// second entry.
TEST(WebCore, ALaterEntryOfTheSameNameReplacesTheEarlierFile) {
  Fat12Volume v;
  v.addFile("A", "TXT", text("1"));
  v.addFile("A", "TXT", text("2"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 3u);
  EXPECT_TRUE(disk[1]["page"]["file"].is_null());
  EXPECT_EQ(disk[1]["page"]["reason"], "a later entry of the same name replaces its file");
  EXPECT_FALSE(disk[1]["page"].contains("replaces"));
  EXPECT_TRUE(disk[1]["faults"].empty());
  EXPECT_EQ(disk[2]["page"]["file"], "A.TXT");
  json replaces = {{"disk", 1}, {"path", "A.TXT"}, {"pathHex", "412e545854"}};
  EXPECT_EQ(disk[2]["page"]["replaces"], replaces);
  ASSERT_EQ(disk[2]["faults"].size(), 1u);
  EXPECT_EQ(disk[2]["faults"][0]["kind"], "duplicate-entry");
}

TEST(WebCore, TheZipGivesDisksFoldersOnlyWhereTheyWouldClash) {
  auto foldersDisk = [](const std::string& file, const std::string& folder) {
    Fat12Volume v;
    v.addSubdirectory(0, "EMPTY", 20);
    v.addSubdirectory(0, folder, 21);
    v.addFileIn(21, file, "TXT", text(file));
    return v.toDisk();
  };
  const int32_t all[] = {0, -1, 1, -1};
  struct Case {
    const char* what;
    std::vector<DiskLayout> disks;
    int32_t recursive;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"a folder both disks hold is one folder; an empty one stays",
       {foldersDisk("ONE", "SHARED"), foldersDisk("TWO", "shared")},
       1,
       {"folder:EMPTY", "folder:SHARED", "file:SHARED/ONE.TXT", "file:shared/TWO.TXT"}},
      {"a file on both disks, compared without case, gives each disk a folder",
       {foldersDisk("ONE", "SHARED"), foldersDisk("one", "SHARED")},
       1,
       {"folder:01", "folder:01/EMPTY", "folder:01/SHARED", "file:01/SHARED/ONE.TXT", "folder:02",
        "folder:02/EMPTY", "folder:02/SHARED", "file:02/SHARED/one.TXT"}},
      {"a file where the other disk has a folder clashes too",
       {foldersDisk("ONE", "SHARED"),
        [] {
          Fat12Volume v;
          v.addFile("EMPTY", "", text("x"));
          return v.toDisk();
        }()},
       1,
       {"folder:01", "folder:01/EMPTY", "folder:01/SHARED", "file:01/SHARED/ONE.TXT", "folder:02",
        "file:02/EMPTY"}},
      {"without subdirectories no folder is made",
       {foldersDisk("ONE", "SHARED"), foldersDisk("TWO", "SHARED")},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(openImage(buildImage(c.disks)), 2);
    std::vector<json> plan = lines(dimcut_zip_plan(c.recursive, all, 4));
    ASSERT_FALSE(plan.empty());
    EXPECT_EQ(plan[0]["type"], "zip");
    EXPECT_EQ(planOf(plan), c.items);
  }
  // The chosen entries alone: the other one's name is free for it.
  Fat12Volume v;
  v.addFile("A/B", "TXT", text("1"));
  v.addFile("A_B", "TXT", text("2"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  const int32_t second[] = {0, 1, 1};
  EXPECT_EQ(planOf(lines(dimcut_zip_plan(0, second, 3))),
            std::vector<std::string>({"file:A_B.TXT"}));
  const int32_t both[] = {0, 2, 0, 1};
  EXPECT_EQ(planOf(lines(dimcut_zip_plan(0, both, 4))),
            std::vector<std::string>({"file:A_B.TXT", "refused:1/1"}));
  // The same name again on a disk replaces the earlier file, as on a host,
  // and the earlier entry is told so.
  Fat12Volume twice;
  twice.addFile("SAME", "", text("1"));
  twice.addFile("SAME", "", text("2"));
  ASSERT_EQ(openImage(buildImage({twice.toDisk()})), 1);
  const int32_t whole[] = {0, -1};
  std::vector<json> replaced = lines(dimcut_zip_plan(0, whole, 2));
  EXPECT_EQ(planOf(replaced), std::vector<std::string>({"file:SAME", "refused:1/0"}));
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[1]["entry"], 1);
  EXPECT_EQ(replaced[2]["reason"], "a later entry of the same name replaces its file");
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  // Malformed choices are refused, not read past their end.
  const int32_t cut[] = {0, 5, 1};
  EXPECT_EQ(dimcut_zip_plan(0, cut, 3), nullptr);
  const int32_t missing[] = {7, -1};
  EXPECT_EQ(dimcut_zip_plan(0, missing, 2), nullptr);
  const int32_t wild[] = {0, 1, 1 << 20};
  EXPECT_EQ(dimcut_zip_plan(0, wild, 3), nullptr);
}

// Entries of subdirectories pointing at the same clusters again and again
// make no zip larger than the command's recursive run would write: a
// disk's files up to 16 times its data area, the rest refused with why.
TEST(WebCore, TheZipOfATreeIsBoundedAsTheCommandsRunIs) {
  ASSERT_EQ(openImage(buildImage({amplifyingDisk()})), 1);
  const int32_t all[] = {0, -1};
  std::vector<json> plan = lines(dimcut_zip_plan(1, all, 2));
  ASSERT_FALSE(plan.empty());
  int files = plan[0]["files"].get<int>();
  EXPECT_EQ(files, 20);  // the root's file and 19 more: 16 times the data area holds 20.8
  int refused = 0;
  for (const json& o : plan) {
    if (o["type"] != "refused") continue;
    ++refused;
    EXPECT_NE(o["reason"].get<std::string>().find("16 times"), std::string::npos);
  }
  EXPECT_EQ(refused, 31 * 30 - 19);
  // Without subdirectories the root's file alone.
  EXPECT_EQ(lines(dimcut_zip_plan(0, all, 2))[0]["files"], 1);
}

// The same bound holds for every disk, with or without subdirectories, on
// every layout: entries of the root directory or of a subdirectory that
// are each the whole data area again get a place in the zip, and so a
// single download, only while the disk's files stay within 16 times its
// data area; the rest are refused with why. The next disk is placed as
// usual.
TEST(WebCore, EveryDisksFilesStayWithinTheBound) {
  FatFormat (*const formats[])() = {FatFormat::fixedLayout,    FatFormat::twoHD,
                                    FatFormat::twoDD720,       FatFormat::highDensity1440,
                                    FatFormat::doubleSided320, FatFormat::doubleSided360};
  for (FatFormat (*format)() : formats) {
    for (bool inSubdirectory : {false, true}) {
      SCOPED_TRACE(std::to_string(format().sectorsPerTrack) + (inSubdirectory ? " SUB" : " root"));
      Fat12Volume next;
      next.addFile("NEXT", "TXT", text("next"));
      ASSERT_EQ(
          openImage(buildImage({repeatingFileDisk(format(), inSubdirectory, 20), next.toDisk()})),
          2);
      const int32_t recursive = inSubdirectory ? 1 : 0;
      const int32_t all[] = {0, -1, 1, -1};
      std::vector<json> plan = lines(dimcut_zip_plan(recursive, all, 4));
      ASSERT_FALSE(plan.empty());
      EXPECT_EQ(plan[0]["files"], 16 + 1);
      EXPECT_EQ(plan[0]["refused"], 4);
      for (const json& o : plan) {
        if (o["type"] == "refused") {
          EXPECT_EQ(o["disk"], 1);
          EXPECT_NE(o["reason"].get<std::string>().find("16 times"), std::string::npos);
        }
      }
      // What the page offers to download one by one.
      std::vector<json> disk = lines(dimcut_load_disk(0, recursive));
      int offered = 0, refused = 0;
      for (const json& o : disk) {
        if (o["type"] != "entry" || o["kind"] != "file") continue;
        offered += o["page"]["file"].is_string();
        refused += o["page"]["reason"].is_string();
      }
      EXPECT_EQ(offered, 16);
      EXPECT_EQ(refused, 4);
    }
  }
}

TEST(WebCore, PatternsTakeWhatTheCommandsTake) {
  Fat12Volume v;
  v.addFile("README", "TXT", text("r"));
  v.addSubdirectory(0, "DOCS", 20);
  v.addFileIn(20, "GUIDE", "DOC", text("g"));
  v.addFile("\x83\x51\x81\x5B\x83\x80", "TXT", text("game"));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  struct Case {
    const char* typed;
    int32_t recursive;
    std::vector<unsigned char> taken;
    const char* unfound;
  };
  const Case cases[] = {
      {"*.txt", 0, {1, 0, 1}, "[]"},
      {"docs", 1, {0, 1, 1, 0}, "[]"},  // a directory takes what it holds
      {"*.DOC  nothing", 1, {0, 0, 1, 0}, "[\"nothing\"]"},
      {"\xE3\x82\xB2*", 0, {0, 0, 1}, "[]"},  // typed in UTF-8, matched in code page 932
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_GT(dimcut_set_patterns(c.typed), 0);
    const unsigned char* taken = dimcut_match_disk(0, c.recursive);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(taken, taken + c.taken.size()), c.taken);
    EXPECT_EQ(std::string(dimcut_unfound_patterns()), std::string(c.unfound) + "\n");
  }
  EXPECT_EQ(dimcut_set_patterns("  "), 0);
  EXPECT_EQ(dimcut_match_disk(1, 0), nullptr);
}

TEST(WebCore, PreviewsShowTextOrHex) {
  Fat12Volume v;
  v.addFile("CRLF", "TXT", text("\x83\x51\x81\x5B\x83\x80\r\nline\rend\n\x1A\x1A"));
  v.addFile("BIN", "", Bytes{0x00, 0x01, 0x41, 0xFF});
  v.addFile("ZEROS", "", Bytes(10, 0));
  v.addFile("BIG", "TXT", Bytes(70000, 'a'));
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  ASSERT_EQ(dimcut_walk_disk(0, 0), 4);
  json text = json::parse(dimcut_preview(0));
  EXPECT_EQ(text["kind"], "text");
  EXPECT_EQ(text["content"], "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\nline\nend\n");
  json hex = json::parse(dimcut_preview(1));
  EXPECT_EQ(hex["kind"], "hex");
  EXPECT_EQ(hex["content"], "00000000  00 01 41 ff                                       |..A.|\n");
  EXPECT_EQ(json::parse(dimcut_preview(2))["kind"], "hex");
  json big = json::parse(dimcut_preview(3));
  EXPECT_EQ(big["kind"], "text");
  EXPECT_EQ(big["shown"], 65536);
  EXPECT_EQ(big["size"], 70000);
  EXPECT_EQ(big["content"].get<std::string>().size(), 65536u);
}

// A disk of the usual FAT12 layouts holding one file, NAME.BIN.
DiskLayout readableDisk(const FatFormat& format, const std::string& name, uint32_t seed) {
  Fat12Volume v(format);
  if (format.sectorsPerTrack != kVolSectorsPerTrack) v.writeParameterBlock();
  v.addFile(name, "BIN", patternBytes(1000 + seed, seed));
  return v.toDisk(name);
}

// Disks of no layout the tool reads: a 720 KB volume without its
// parameter block; random bytes on the tracks of a 2HD, a 1.44 MB, a
// 320 KB and a 360 KB disk.
DiskLayout blockless720() {
  Fat12Volume v(FatFormat::twoDD720());
  v.addFile("LOST", "TXT", patternBytes(100, 1));
  return v.toDisk("BLOCKLESS");
}
DiskLayout randomTracks(const FatFormat& f, const std::string& name) {
  return wrapVolume(patternBytes(static_cast<std::size_t>(f.totalSectors()) * f.sectorSize, 9), f,
                    name);
}

// The page lists every disk, whichever place in the image a disk of no
// layout has: the only disk, the first, one between, the last. Each is a
// disk with its reason in the command's words, and no entry; the readable
// disks around it keep their files, whole, in the zip too. The image whose
// only disk is unreadable comes first, while the core has loaded no volume
// yet.
TEST(WebCore, EveryDiskIsListedThoseOfNoLayoutWithTheirReason) {
  struct Case {
    const char* where;
    std::vector<DiskLayout> disks;
    std::vector<bool> unreadable;
  };
  const Case cases[] = {
      {"only", {randomTracks(FatFormat::doubleSided320(), "RANDOM")}, {true}},
      {"first",
       {blockless720(), readableDisk(FatFormat::fixedLayout(), "FIXED", 1),
        readableDisk(FatFormat::twoHD(), "HD", 2)},
       {true, false, false}},
      {"between",
       {readableDisk(FatFormat::twoDD720(), "DD", 3),
        randomTracks(FatFormat::highDensity1440(), "RANDOM"),
        readableDisk(FatFormat::highDensity1440(), "HIGH", 4)},
       {false, true, false}},
      {"last",
       {readableDisk(FatFormat::doubleSided320(), "SMALL", 5),
        readableDisk(FatFormat::doubleSided360(), "MIDDLE", 6),
        randomTracks(FatFormat::twoHD(), "RANDOM"), randomTracks(FatFormat::doubleSided360(), "R")},
       {false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const int count = static_cast<int>(c.disks.size());
    ASSERT_EQ(openImage(buildImage(c.disks)), count);
    for (int recursive = 0; recursive <= 1; ++recursive) {
      std::vector<int32_t> chosen;
      int files = 0;
      for (int d = 0; d < count; ++d) {
        SCOPED_TRACE("disk " + std::to_string(d + 1) + (recursive ? ", -r" : ""));
        std::vector<json> listed = lines(dimcut_load_disk(d, recursive));
        ASSERT_FALSE(listed.empty()) << "the disk is missing from the page";
        const json& disk = listed[0];
        EXPECT_EQ(disk["disk"], d + 1);
        EXPECT_EQ(disk["name"], c.disks[static_cast<std::size_t>(d)].name);
        chosen.insert(chosen.end(), {d, -1});
        if (!c.unreadable[static_cast<std::size_t>(d)]) {
          ASSERT_EQ(listed.size(), 2u);
          ASSERT_EQ(dimcut_file_size(0), listed[1]["size"]);
          const unsigned char* bytes = dimcut_file_bytes(0);
          ASSERT_NE(bytes, nullptr);
          const uint32_t seed = static_cast<uint32_t>(listed[1]["size"].get<int>() - 1000);
          EXPECT_EQ(Bytes(bytes, bytes + dimcut_file_size(0)), patternBytes(1000 + seed, seed));
          ++files;
          continue;
        }
        EXPECT_EQ(listed.size(), 1u) << "no entries";
        EXPECT_EQ(disk["layout"]["source"], "none");
        const std::string reason = disk["layout"].value("reason", "");
        EXPECT_FALSE(reason.empty());
        ASSERT_EQ(disk["faults"].size(), 1u);
        EXPECT_EQ(disk["faults"][0]["kind"], "no-volume");
        EXPECT_EQ(disk["faults"][0]["text"], std::string(kNoVolumeWords) + ": " + reason);
        // Walked, matched and listed as a disk with nothing on it.
        EXPECT_EQ(dimcut_walk_disk(d, recursive), 0);
        EXPECT_STREQ(dimcut_listing(), "");
        EXPECT_NE(dimcut_match_disk(d, recursive), nullptr);
      }
      // A zip of every disk holds the files of the readable ones.
      std::vector<json> plan =
          lines(dimcut_zip_plan(recursive, chosen.data(), static_cast<int32_t>(chosen.size())));
      ASSERT_FALSE(plan.empty()) << "no zip for the disks";
      EXPECT_EQ(plan[0]["files"], files);
      EXPECT_EQ(plan[0]["refused"], 0);
    }
  }
  // What the 720 KB disk without its block holds instead, in the words the
  // command gives it.
  ASSERT_EQ(openImage(buildImage({blockless720()})), 1);
  json disk = lines(dimcut_load_disk(0, 0)).at(0);
  EXPECT_EQ(disk["faults"][0]["text"],
            std::string(kNoVolumeWords) +
                ": its tracks hold 9 sectors of 512 bytes; the parameter block of its first sector "
                "states 0 bytes a sector; its allocation table begins with F9 FF FF, no media "
                "byte of a layout without a parameter block");
}

TEST(WebCore, ALaterImageReplacesTheEarlierOne) {
  ASSERT_EQ(openImage(buildImageOfNamedDisks({"ONE", "TWO"})), 2);
  ASSERT_EQ(openImage(buildImageOfNamedDisks({"THREE"})), 1);
  std::vector<json> disk = lines(dimcut_load_disk(0, 0));
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[1]["name"], "THREE.TXT");
  EXPECT_EQ(dimcut_load_disk(1, 0), nullptr);
  EXPECT_EQ(json::parse(dimcut_image_json())["page"]["verdict"], "");
  // No complete disk header: no disks, nothing to load, and the page is
  // told why.
  EXPECT_EQ(openImage(Bytes(100, 0)), 0);
  EXPECT_EQ(json::parse(dimcut_image_json())["page"]["verdict"], "shorter-than-header");
  // A text file is read as far as it goes, and called no image.
  Bytes text(1000, 'x');
  EXPECT_GE(openImage(text), 0);
  json odd = json::parse(dimcut_image_json())["page"];
  EXPECT_EQ(odd["verdict"], "first-disk-size-wrong");
  EXPECT_EQ(odd["statedSize"], 0x78787878);
  EXPECT_EQ(odd["fileSize"], 1000);
  EXPECT_EQ(openImage(Bytes()), 0);
  EXPECT_EQ(dimcut_load_disk(0, 0), nullptr);
  // A size the page cannot have is refused, not allocated.
  EXPECT_EQ(dimcut_image_buffer(-1), nullptr);
  EXPECT_EQ(dimcut_open(0), -1);
}

TEST(WebCore, AFileShorterThanItsSizeIsReadAsFarAsItGoes) {
  // The page reserves the size the browser gave for the file and opens what
  // it could read; zeros past that are no part of the image. While reading
  // it opens the part read so far, again as more comes, never more than
  // the room.
  const Bytes image = buildImageOfNamedDisks({"ONE", "TWO"});
  const int32_t size = static_cast<int32_t>(image.size());
  unsigned char* buffer = dimcut_image_buffer(size + 4096);
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, image.data(), image.size());
  EXPECT_EQ(dimcut_open(size + 4097), -1);
  EXPECT_EQ(dimcut_open(700), 1);
  ASSERT_EQ(dimcut_open(size), 2);
  EXPECT_EQ(dimcut_walk_disk(1, 0), 1);
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
