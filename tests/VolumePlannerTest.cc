/*
 * Checks what walking a volume hands to its sink: the order of entries and directories, the bytes
 * of files, and the runs a file's cluster chain turns into. Each test writes a volume in memory
 * with the builder, turns it into a disk image, loads that through DiskImage into a Volume and
 * lets VolumePlanner::walk report to a sink that only takes notes. Damage such as loops and stray
 * cluster numbers is made by setting table or directory entries directly. The image buffer belongs
 * to the test and is kept until the walks are over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extract/EntrySelection.h"
#include "image/DiskImage.h"
#include "testkit/ImageBuilder.h"
#include "volume/Volume.h"
#include "volume/VolumePlanner.h"

namespace dimcut {
namespace testing {
namespace {

// Writes down what a walk hands over: "PATH" for a file, "PATH/" for a
// directory, "> PATH" and "< PATH" for entering and leaving one ("> PATH ?"
// where it is entered only to look for matches), "x PATH" for one it does
// not enter and "| PATH" for one whose chain it stops reading early.
class Recorder : public EntrySink {
 public:
  SinkAnswer entry(const EntryPlan& plan) override {
    std::string path = plan.path;
    events.push_back(plan.kind == EntryKind::kDirectory ? path + "/" : path);
    if (plan.kind == EntryKind::kFile) {
      // The runs are appended in the order given, so the result matches the file only if the
      // planner lists them in chain order. A file handed over twice would show up with its bytes
      // doubled.
      Bytes& bytes = files[path];
      for (int i = 0; i < plan.runCount; ++i) {
        bytes.insert(bytes.end(), plan.data + plan.runs[i].offset,
                     plan.data + plan.runs[i].offset + plan.runs[i].length);
      }
    }
    // The entry is noted before the answer is given, so the one that stops the walk is still the
    // last event. For a directory the comparison uses the path without the slash.
    return stopAt == path ? SinkAnswer::kStop : SinkAnswer::kGoOn;
  }
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override {
    events.push_back(std::string("> ") + directory.path + (selected ? "" : " ?"));
    return SinkAnswer::kGoOn;
  }
  SinkAnswer leaveDirectory(const EntryPlan& directory) override {
    events.push_back(std::string("< ") + directory.path);
    return SinkAnswer::kGoOn;
  }
  void directoryNotEntered(const EntryPlan& directory) override {
    events.push_back(std::string("x ") + directory.path);
  }
  void directoryCut(const EntryPlan& directory) override {
    events.push_back(std::string("| ") + directory.path);
  }

  std::vector<std::string> events;
  std::map<std::string, Bytes> files;
  std::string stopAt;
};

// Loads the one disk of `v` as the command line does.
std::unique_ptr<Volume> load(const Fat12Volume& v, Bytes& image) {
  // The caller owns the buffer, because the reader ends with this function while the volume goes
  // on being used.
  image = buildImage({v.toDisk()});
  DiskImage reader;
  auto volume = std::make_unique<Volume>();
  // The ASSERT macros need a function returning void, so this one can only record a failure and go
  // on.
  EXPECT_TRUE(reader.openBytes(image.data(), static_cast<int64_t>(image.size())));
  EXPECT_TRUE(reader.selectDisk(0));
  EXPECT_TRUE(volume->load(reader));
  return volume;
}

// Attribute 0x10 marks a directory. No directory is written at `cluster`, which makes this the way
// to get entries that point at themselves, at an ancestor or at nothing usable.
EntryLayout directoryEntry(const std::string& name, int cluster) {
  EntryLayout e;
  e.name = name;
  e.attributes = 0x10;
  e.firstCluster = static_cast<uint16_t>(cluster);
  return e;
}

struct WalkCase {
  const char* what;
  std::function<void(Fat12Volume&)> build;
  bool recursive;
  std::vector<std::string> patterns;
  std::vector<std::string> events;
};

void PrintTo(const WalkCase& k, std::ostream* os) { *os << k.what; }

class WalkCases : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkCases, HandsOverEachEntryOnce) {
  const WalkCase& k = GetParam();
  Fat12Volume v;
  k.build(v);
  Bytes image;
  std::unique_ptr<Volume> volume = load(v, image);
  EntrySelection selection;
  for (const std::string& p : k.patterns) selection.add(p);
  WalkOptions options;
  options.recursive = k.recursive;
  // The options hold only a pointer, so the selection has to live until the last walk. With no
  // pattern added, it takes everything.
  options.selection = &selection;
  Recorder recorder;
  auto planner = std::make_unique<VolumePlanner>();
  EXPECT_TRUE(planner->walk(*volume, recorder, options));
  EXPECT_EQ(recorder.events, k.events);
  // A second walk of the same volume gives the same: no mark of the first
  // one is left over.
  Recorder again;
  planner->walk(*volume, again, options);
  EXPECT_EQ(again.events, k.events);
}

// What a walk of SUB holding the files F0 to F(count - 1) hands over.
std::vector<std::string> subWithFiles(int count) {
  // The list ends with leaving SUB, and the case of the looping chain relies on that when it
  // inserts its event just before the last one.
  std::vector<std::string> e = {"SUB/", "> SUB"};
  for (int i = 0; i < count; ++i) e.push_back("SUB/F" + std::to_string(i));
  e.push_back("< SUB");
  return e;
}

// Cluster 0 as the parent means the root; SUB itself lies in cluster 10. The first and the last
// three cases below share this tree.
void subWithFile(Fat12Volume& v) {
  v.addFile("A", "TXT", {});
  v.addSubdirectory(0, "SUB", 10);
  v.addFileIn(10, "S", "TXT", {});
  v.addFileIn(10, "S", "DAT", {});
}

INSTANTIATE_TEST_SUITE_P(
    Volume, WalkCases,
    ::testing::Values(
        WalkCase{"only the root without recursion", subWithFile, false, {}, {"A.TXT", "SUB/"}},
        WalkCase{"three levels deep",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "SUB", 10);
                   v.addFileIn(10, "S", "TXT", {});
                   v.addSubdirectory(10, "DEEP", 11);
                   v.addSubdirectory(11, "LAST", 12);
                   v.addFileIn(12, "F", "TXT", {});
                   // Z comes after SUB in the root, so its event must wait until everything below
                   // SUB has been walked and left.
                   v.addFile("Z", "TXT", {});
                 },
                 true,
                 {},
                 {"SUB/", "> SUB", "SUB/S.TXT", "SUB/DEEP/", "> SUB/DEEP", "SUB/DEEP/LAST/",
                  "> SUB/DEEP/LAST", "SUB/DEEP/LAST/F.TXT", "< SUB/DEEP/LAST", "< SUB/DEEP",
                  "< SUB", "Z.TXT"}},
        WalkCase{"an entry pointing at its own directory",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "SUB", 10);
                   // Cluster 10 is being walked when LOOP points back at it. The entry is still
                   // reported, but entering it would never end.
                   v.addEntryIn(10, directoryEntry("LOOP", 10));
                 },
                 true,
                 {},
                 {"SUB/", "> SUB", "SUB/LOOP/", "x SUB/LOOP", "< SUB"}},
        WalkCase{"an entry pointing at an ancestor",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "A", 10);
                   v.addSubdirectory(10, "B", 11);
                   v.addEntryIn(11, directoryEntry("UP", 10));
                 },
                 true,
                 {},
                 {"A/", "> A", "A/B/", "> A/B", "A/B/UP/", "x A/B/UP", "< A/B", "< A"}},
        WalkCase{"entries pointing at the root or out of the data area",
                 [](Fat12Volume& v) {
                   // Data clusters run from 2 to 388, so 0, 1, 389 and 0xFFF are all outside. Each
                   // entry is handed over and then refused.
                   v.addSubdirectory(0, "SUB", 10);
                   v.addEntryIn(10, directoryEntry("ROOT", 0));
                   v.addEntryIn(10, directoryEntry("ONE", 1));
                   v.addEntryIn(10, directoryEntry("FAR", 389));
                   v.addEntryIn(10, directoryEntry("HUGE", 0xFFF));
                 },
                 true,
                 {},
                 {"SUB/", "> SUB", "SUB/ROOT/", "x SUB/ROOT", "SUB/ONE/", "x SUB/ONE", "SUB/FAR/",
                  "x SUB/FAR", "SUB/HUGE/", "x SUB/HUGE", "< SUB"}},
        WalkCase{"a second directory on the first one's cluster",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "A", 10);
                   v.addFileIn(10, "F", "TXT", {});
                   // There is no loop here: A has been left by the time B is reached. Its cluster
                   // stays marked for the whole walk, so the same files are not handed over twice.
                   v.addEntry(directoryEntry("B", 10));
                 },
                 true,
                 {},
                 {"A/", "> A", "A/F.TXT", "< A", "B/", "x B"}},
        WalkCase{"a directory whose chain loops",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "SUB", 10);
                   // A cluster of 1024 bytes has 32 slots of 32 bytes. The directory's own two
                   // entries and 30 files fill them all, so no free slot ends the reading and the
                   // walk has to go on along the chain, straight back to cluster 10.
                   for (int i = 0; i < 30; ++i) v.addFileIn(10, "F" + std::to_string(i), "", {});
                   v.setFat(10, 10);
                 },
                 true,
                 {},
                 [] {
                   std::vector<std::string> e = subWithFiles(30);
                   e.insert(e.end() - 1, "| SUB");
                   return e;
                 }()},
        WalkCase{"a directory over two clusters",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "SUB", 10);
                   // 42 slots are needed, 32 in cluster 10 and 10 in cluster 20, so F30 to F39 are
                   // found only by following the table.
                   v.setFat(10, 20);
                   v.setFat(20, 0xFFF);
                   for (int i = 0; i < 40; ++i) v.addFileIn(10, "F" + std::to_string(i), "", {});
                 },
                 true,
                 {},
                 subWithFiles(40)},
        WalkCase{"deleted entries skipped, the first free one ends the directory",
                 [](Fat12Volume& v) {
                   v.addSubdirectory(0, "SUB", 10);
                   v.addFileIn(10, "GONE", "", {});
                   v.addFileIn(10, "KEPT", "", {});
                   // Slots 0 and 1 are the directory's own entries, so GONE is slot 2 and KEPT
                   // slot 3. 0xE5 as the first byte marks an entry as deleted, which must not end
                   // the directory.
                   v.entryIn(10, 2)[0] = 0xE5;
                   v.entryIn(10, 5)[0] = 'X';  // after the free slot 4
                 },
                 true,
                 {},
                 {"SUB/", "> SUB", "SUB/KEPT", "< SUB"}},
        WalkCase{"a pattern for files in a subdirectory",
                 subWithFile,
                 true,
                 {"SUB/*.TXT"},
                 {"> SUB ?", "SUB/S.TXT", "< SUB"}},
        WalkCase{"a pattern naming a directory takes what it holds",
                 subWithFile,
                 true,
                 {"sub"},
                 {"SUB/", "> SUB", "SUB/S.TXT", "SUB/S.DAT", "< SUB"}},
        WalkCase{"a pattern without recursion sees only the root",
                 subWithFile,
                 false,
                 {"*.TXT"},
                 {"A.TXT"}}));

TEST(VolumePlanner, FilesInsideSubdirectoriesGiveTheirBytes) {
  Fat12Volume v;
  Bytes big = patternBytes(3000, 7);
  Bytes small = patternBytes(10, 8);
  v.addSubdirectory(0, "SUB", 10);
  // Clusters 30 and 31 adjoin and 40 lies apart, so the bytes come back right only if the jump in
  // the chain is followed.
  v.addFileIn(10, "BIG", "BIN", big, {30, 31, 40});
  v.addSubdirectory(10, "IN", 11);
  v.addFileIn(11, "SMALL", "", small);
  Bytes image;
  std::unique_ptr<Volume> volume = load(v, image);
  Recorder recorder;
  WalkOptions options;
  options.recursive = true;
  auto planner = std::make_unique<VolumePlanner>();
  planner->walk(*volume, recorder, options);
  EXPECT_EQ(recorder.files["SUB/BIG.BIN"], big);
  EXPECT_EQ(recorder.files["SUB/IN/SMALL"], small);

  // A sink that stops ends the walk at once, inside the directories too.
  Recorder stopping;
  stopping.stopAt = "SUB/BIG.BIN";
  EXPECT_FALSE(planner->walk(*volume, stopping, options));
  // No "< SUB" follows: a stopped walk does not report leaving the directories it is in.
  EXPECT_EQ(stopping.events, (std::vector<std::string>{"SUB/", "> SUB", "SUB/BIG.BIN"}));
}

// How a file's chain becomes runs of the data area: where each run lies (in
// clusters: cluster n starts at byte (n + 1) * 1024), how long it is, and
// how many bytes come before the listing line ends.
struct FileCase {
  const char* what;
  std::vector<std::pair<int, unsigned>> chain;  // table entries to set
  int firstCluster;
  int32_t size;
  std::vector<std::pair<int, int>> runs;  // first cluster, length
  // A chain that reaches its end mark counts the bytes before its last cluster: 5, 6, 7 gives 2 *
  // 1024 = 2048. One that breaks off counts all clusters read, so 5 followed by a free entry gives
  // 1024.
  int lineEndAt;
};

void PrintTo(const FileCase& k, std::ostream* os) { *os << k.what; }

class FileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileCases, GivesTheRunsAnExtractionWrites) {
  const FileCase& k = GetParam();
  Fat12Volume v;
  for (const auto& [cluster, next] : k.chain) v.setFat(cluster, next);
  EntryLayout e;
  e.name = "F";
  e.firstCluster = static_cast<uint16_t>(k.firstCluster);
  // Signed on purpose of the cases: -5 must give no run at all rather than a huge one.
  e.size = k.size;
  v.addEntry(e);
  Bytes image;
  std::unique_ptr<Volume> volume = load(v, image);

  struct Plans : EntrySink {
    SinkAnswer entry(const EntryPlan& plan) override {
      for (int i = 0; i < plan.runCount; ++i) {
        // The inverse of the cluster's position: cluster 5 starts at byte 6144, and 6144 / 1024 -
        // 1 is 5 again.
        runs.push_back({plan.runs[i].offset / 1024 - 1, plan.runs[i].length});
      }
      lineEndAt = plan.lineEndAt;
      return SinkAnswer::kGoOn;
    }
    std::vector<std::pair<int, int>> runs;
    // Starts at -1, since 0 is an expected result and would hide an entry that was never handed
    // over.
    int lineEndAt = -1;
  } plans;
  auto planner = std::make_unique<VolumePlanner>();
  planner->walk(*volume, plans);
  EXPECT_EQ(plans.runs, k.runs);
  EXPECT_EQ(plans.lineEndAt, k.lineEndAt);
}

// Adjoining clusters merge into one run, and the last run is cut to the size: 2000 bytes over 5
// and 9 are 1024 and 976. Where the chain ends properly but the size asks for more, the run goes
// on past it, 3000 bytes from cluster 5, though not beyond cluster 388. After a loop, a free entry
// or a number outside the data there is no running on, and only the clusters read count.
INSTANTIATE_TEST_SUITE_P(
    Volume, FileCases,
    ::testing::Values(
        FileCase{"clusters in a row", {{5, 6}, {6, 7}, {7, 0xFFF}}, 5, 2500, {{5, 2500}}, 2048},
        FileCase{"scattered clusters", {{5, 9}, {9, 0xFFF}}, 5, 2000, {{5, 1024}, {9, 976}}, 1024},
        FileCase{"a size beyond the chain runs on", {{5, 0xFFF}}, 5, 3000, {{5, 3000}}, 0},
        FileCase{"the run-on stops at the data area's end",
                 {{388, 0xFFF}},
                 388,
                 0x7FFFFFFF,
                 {{388, 1024}},
                 0},
        FileCase{"a loop ends the chain", {{5, 6}, {6, 5}}, 5, 5000, {{5, 2048}}, 2048},
        FileCase{"a free cluster ends the chain", {{5, 0}}, 5, 3000, {{5, 1024}}, 1024},
        FileCase{"a chain leaving the data area", {{5, 400}}, 5, 3000, {{5, 1024}}, 1024},
        FileCase{"a negative size gives nothing", {{5, 0xFFF}}, 5, -5, {}, 0},
        FileCase{"first cluster 0 gives nothing", {}, 0, 100, {}, 0},
        FileCase{"an empty file", {{5, 0xFFF}}, 5, 0, {}, 0}));

}  // namespace
}  // namespace testing
}  // namespace dimcut
