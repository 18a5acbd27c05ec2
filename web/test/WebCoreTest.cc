// The browser core's functions, built natively: what the page reads of
// disks, entries and files, and how they answer indexes and disks that do
// not exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"

extern "C" {
unsigned char* dimcut_image_buffer(int32_t size);
int32_t dimcut_open(int32_t size);
int32_t dimcut_load_disk(int32_t index, int32_t recursive);
const char* dimcut_disk_name();
int32_t dimcut_disk_write_protect();
int32_t dimcut_disk_media_type();
const int32_t* dimcut_entry_facts(int32_t index);
const char* dimcut_entry_name(int32_t index);
const char* dimcut_entry_path(int32_t index);
const char* dimcut_entry_fields(int32_t index);
const unsigned char* dimcut_file_bytes(int32_t index);
}

namespace dimcut {
namespace testing {
namespace {

// The order of dimcut_entry_facts.
enum { kKind, kDepth, kAttributes, kYear, kMonth, kDay, kHour, kMinute, kSecond, kSize, kFileSize };

int openImage(const Bytes& image) {
  unsigned char* buffer = dimcut_image_buffer(static_cast<int32_t>(image.size()));
  if (buffer == nullptr) return -2;
  if (!image.empty()) std::memcpy(buffer, image.data(), image.size());
  return dimcut_open(static_cast<int32_t>(image.size()));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(WebCore, DiskHeadingsCarryNameMediaAndWriteProtection) {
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
  Bytes image = buildImage(disks);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    setByte(image, static_cast<std::size_t>(diskStart(disks, static_cast<int>(i))) + 26,
            cases[i].protectByte);
  }
  ASSERT_EQ(openImage(image), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(dimcut_load_disk(i, 0), 1);
    EXPECT_STREQ(dimcut_disk_name(), ("DISK" + std::to_string(i)).c_str());
    // The protection bit alone, as the page tests it.
    EXPECT_EQ(dimcut_disk_write_protect(), cases[i].protectByte & 0x10);
    EXPECT_EQ(dimcut_disk_media_type(), cases[i].mediaType);
  }
  // A disk that is not there: nothing current, no entries.
  EXPECT_EQ(dimcut_load_disk(3, 0), -1);
  EXPECT_EQ(dimcut_disk_write_protect(), -1);
  EXPECT_EQ(dimcut_entry_facts(0), nullptr);
}

TEST(WebCore, EntriesGiveListingFactsAndFilesTheirBytes) {
  Fat12Volume v;
  v.addLabel("LABEL");
  Bytes story = patternBytes(2500, 3);
  v.addFile("STORY", "TXT", story, {5, 3, 9});
  v.addFile("EMPTY", "", Bytes());
  v.addDirectory("DOCS", 20);
  ASSERT_EQ(openImage(buildImage({v.toDisk()})), 1);
  ASSERT_EQ(dimcut_load_disk(0, 0), 4);

  struct Want {
    const char* name;
    int kind;
    int size;
    const char* fields;
  };
  const Want want[] = {
      {"LABEL", 2, 0, "        0 1995/04/02 12:00:00 V    "},
      {"STORY.TXT", 0, 2500, "     2500 1995/04/02 12:00:00 A    "},
      {"EMPTY", 0, 0, "        0 1995/04/02 12:00:00 A    "},
      {"DOCS", 1, 0, "        0 1995/04/02 12:00:00 D    "},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].name);
    const int32_t* facts = dimcut_entry_facts(i);
    ASSERT_NE(facts, nullptr);
    EXPECT_STREQ(dimcut_entry_name(i), want[i].name);
    EXPECT_STREQ(dimcut_entry_path(i), want[i].name);
    EXPECT_STREQ(dimcut_entry_fields(i), want[i].fields);
    EXPECT_EQ(facts[kKind], want[i].kind);
    EXPECT_EQ(facts[kSize], want[i].size);
    EXPECT_EQ(facts[kYear], 1995);
    EXPECT_EQ(facts[kHour], 12);
  }
  const unsigned char* bytes = dimcut_file_bytes(1);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(dimcut_entry_facts(1)[kFileSize], 2500);
  EXPECT_EQ(Bytes(bytes, bytes + 2500), story);
  EXPECT_NE(dimcut_file_bytes(2), nullptr);  // an empty file still has bytes to read: none
  EXPECT_EQ(dimcut_file_bytes(0), nullptr);  // a label is no file
  EXPECT_EQ(dimcut_file_bytes(3), nullptr);  // nor a directory
  for (int outside : {-1, 4, 1 << 30}) {
    EXPECT_EQ(dimcut_entry_facts(outside), nullptr);
    EXPECT_EQ(dimcut_entry_path(outside), nullptr);
    EXPECT_EQ(dimcut_file_bytes(outside), nullptr);
  }
}

TEST(WebCore, ALaterImageReplacesTheEarlierOne) {
  ASSERT_EQ(openImage(buildImageOfNamedDisks({"ONE", "TWO"})), 2);
  ASSERT_EQ(openImage(buildImageOfNamedDisks({"THREE"})), 1);
  ASSERT_EQ(dimcut_load_disk(0, 0), 1);
  EXPECT_STREQ(dimcut_entry_name(0), "THREE.TXT");
  EXPECT_EQ(dimcut_load_disk(1, 0), -1);
  // No complete disk header: no disks, and nothing to load.
  EXPECT_EQ(openImage(Bytes(100, 0)), 0);
  EXPECT_EQ(openImage(Bytes()), 0);
  EXPECT_EQ(dimcut_load_disk(0, 0), -1);
  // A size the page cannot have is refused, not allocated.
  EXPECT_EQ(dimcut_image_buffer(-1), nullptr);
  EXPECT_EQ(dimcut_open(0), -1);
}

TEST(WebCore, AFileShorterThanItsSizeIsReadAsFarAsItGoes) {
  // The page reserves the size the browser gave for the file and opens what
  // it could read; zeros past that are no part of the image.
  const Bytes image = buildImageOfNamedDisks({"ONE", "TWO"});
  const int32_t size = static_cast<int32_t>(image.size());
  unsigned char* buffer = dimcut_image_buffer(size + 4096);
  ASSERT_NE(buffer, nullptr);
  std::memcpy(buffer, image.data(), image.size());
  EXPECT_EQ(dimcut_open(size + 4097), -1);
  ASSERT_EQ(dimcut_open(size), 2);
  EXPECT_EQ(dimcut_load_disk(1, 0), 1);
  EXPECT_EQ(dimcut_open(size + 1), -1);
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
