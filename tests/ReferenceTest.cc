// dimcut checked against a real FAT implementation. Volumes are made with
// mkfs.fat and mtools from seeded random plans: files of random sizes and
// times are put in over several rounds, some are deleted between the rounds
// so that later files are split over the freed clusters, and a
// subdirectory (with files of its own) and a label are added at random
// points. Each volume is wrapped into a D88 disk and unpacked by the built
// dimcut. Every root file must come back byte for byte with its time, and
// the listing must show what was put in and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"

namespace dimcut {
namespace testing {
namespace {

constexpr int64_t kEarliestTime = 315532800;                           // 1980-01-01 00:00:00 UTC
constexpr int64_t kLatestTime = 4102444799;                            // 2099-12-31 23:59:59 UTC
constexpr int kDataClusters = kVolLastCluster - kVolFirstCluster + 1;  // 387
constexpr int kRootEntries = 64;
constexpr int kInnerClusters = 8;  // room for the files inside the subdirectory
constexpr int kRandomCount = -1;
constexpr int kFillRoot = -2;

// A seeded source of choices. The engine's output is the same with every
// standard library; its distributions are not, so they are not used.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int64_t between(int64_t low, int64_t high) {
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    uint64_t x = (static_cast<uint64_t>(engine_()) << 32) | engine_();
    return low + static_cast<int64_t>(x % span);
  }
  bool chance(int percent) { return between(0, 99) < percent; }
  uint32_t next() { return engine_(); }

 private:
  std::mt19937 engine_;
};

// Upper-case 8.3 names, never the same twice, so that mtools writes plain
// entries without long-name parts and names stay apart across disks.
class NameSource {
 public:
  std::string next(Random& random, int maxBase = 8, int maxExt = 3) {
    for (;;) {
      std::string base = word(random, static_cast<int>(random.between(1, maxBase)));
      std::string ext = word(random, static_cast<int>(random.between(0, maxExt)));
      if (isDeviceName(base)) continue;
      std::string name = ext.empty() ? base : base + "." + ext;
      if (reserve(name)) return name;
    }
  }
  bool reserve(const std::string& name) { return used_.insert(name).second; }

 private:
  static std::string word(Random& random, int length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
    std::string out;
    for (int i = 0; i < length; ++i) out += kChars[random.between(0, sizeof kChars - 2)];
    return out;
  }
  static bool isDeviceName(const std::string& base) {
    static const std::set<std::string> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (kDevices.count(base) != 0) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
  }

  std::set<std::string> used_;
};

struct PutFile {
  std::string name;
  Bytes data;
  int64_t time = 0;  // modification time of the source, seconds since 1970 UTC
};

// A volume as the FAT tools made it, and what was put into it.
struct MadeVolume {
  Bytes raw;
  std::map<std::string, PutFile> files;  // the live files of the root directory
  std::vector<std::string> order;        // root files and subdirectory as mdir lists them
  std::string subdirectory;              // empty: none
  std::string label;                     // empty: none
  int64_t clock = 0;                     // when the subdirectory and the label were made
  int deleted = 0;
  int fragmented = 0;  // root files whose clusters do not follow each other
};

unsigned le16(const Bytes& b, int offset) { return b[offset] | (b[offset + 1] << 8); }

// The boot sector fields that fix where dimcut looks: the FAT at sector 10,
// the root directory at sectors 11 and 12, cluster 2 at sector 13. Returns
// what differs, or an empty string.
std::string layoutDifferences(const Bytes& raw) {
  if (raw.size() != static_cast<std::size_t>(kVolBytes)) {
    return "volume of " + std::to_string(raw.size()) + " bytes";
  }
  static const struct {
    const char* field;
    int offset, width;
    unsigned expected;
  } kFields[] = {{"bytes per sector", 11, 2, 1024},
                 {"sectors per cluster", 13, 1, 1},
                 {"reserved sectors", 14, 2, 10},
                 {"FAT copies", 16, 1, 1},
                 {"root entries", 17, 2, 64},
                 {"total sectors", 19, 2, 400},
                 {"sectors per FAT", 22, 2, 1},
                 {"sectors per track", 24, 2, 5},
                 {"heads", 26, 2, 2}};
  std::string out;
  for (const auto& f : kFields) {
    unsigned value = f.width == 1 ? raw[f.offset] : le16(raw, f.offset);
    if (value == f.expected) continue;
    out += std::string(out.empty() ? "" : ", ") + f.field + " " + std::to_string(value) +
           " instead of " + std::to_string(f.expected);
  }
  return out;
}

// Counts the root files whose chain of clusters is not one run of
// consecutive clusters: proof that the plan really split files.
int countFragmented(Fat12Volume v) {
  int count = 0;
  for (int i = 0; i < kRootEntries; ++i) {
    const uint8_t* e = v.entry(i);
    if (e[0] == 0x00) break;
    if (e[0] == 0xE5 || (e[11] & 0x18) != 0) continue;
    unsigned cluster = e[26] | (e[27] << 8);
    for (int steps = 0; cluster >= 2 && cluster <= kVolLastCluster && steps < kDataClusters;
         ++steps) {
      unsigned next = v.fat(static_cast<int>(cluster));
      if (next == 0xFFF) break;
      if (next != cluster + 1) {
        ++count;
        break;
      }
      cluster = next;
    }
  }
  return count;
}

class VolumeMaker {
 public:
  VolumeMaker(FatTools& tools, Random& random, NameSource& names)
      : tools_(tools), random_(random), names_(names) {}

  // Makes a volume with `fileCount` live root files at the end, `extra`
  // among them (put in first and never deleted). kRandomCount takes a
  // random count up to what the root directory holds; kFillRoot adds a
  // subdirectory and a label and fills every other root entry with a file.
  // Records a test failure and returns false where a tool fails.
  bool make(int fileCount, const std::vector<PutFile>& extra, MadeVolume& out) {
    out = MadeVolume();
    out.clock = random_.between(kEarliestTime, kLatestTime);
    tools_.setClock(out.clock);
    std::string image = work_.file("volume.img");
    if (!tools_.format(image)) return failed();
    std::string differences = layoutDifferences(readFile(image));
    if (!differences.empty()) {
      ADD_FAILURE() << "mkfs.fat made another layout than dimcut's (FAT at sector 10, root "
                       "directory at sectors 11-12, cluster 2 at sector 13): "
                    << differences;
      return false;
    }

    bool withSubdirectory = fileCount == kFillRoot || random_.chance(80);
    bool withLabel = fileCount == kFillRoot || random_.chance(80);
    int entriesForFiles = kRootEntries - withSubdirectory - withLabel;
    int target = fileCount == kFillRoot      ? entriesForFiles
                 : fileCount == kRandomCount ? static_cast<int>(random_.between(0, entriesForFiles))
                                             : fileCount;
    target = std::max(target, static_cast<int>(extra.size()));
    static const int kScales[] = {2048, 8192, 24576, 49152};
    int scale = kScales[random_.between(0, 3)];
    int rounds = static_cast<int>(random_.between(1, 4));
    int subdirectoryRound = static_cast<int>(random_.between(0, rounds - 1));
    int labelRound = static_cast<int>(random_.between(0, rounds - 1));
    // The subdirectory takes one cluster and its files at most
    // kInnerClusters; the root files get the rest.
    int freeClusters = kDataClusters - (withSubdirectory ? 1 + kInnerClusters : 0);
    std::set<std::string> kept;
    for (const PutFile& f : extra) kept.insert(f.name);

    for (int round = 0; round < rounds; ++round) {
      if (withSubdirectory && round == subdirectoryRound) {
        out.subdirectory = names_.next(random_, 8, 0);
        if (!tools_.mtools("mmd", image, {"::" + out.subdirectory})) return failed();
        std::vector<PutFile> inner;
        for (int n = static_cast<int>(random_.between(0, 2)); n > 0; --n) {
          inner.push_back(newFile(kInnerClusters / 2 * kVolSectorSize));
        }
        if (!copyIn(inner, "::" + out.subdirectory + "/", image)) return failed();
      }
      if (withLabel && round == labelRound) {
        out.label = names_.next(random_, 11, 0);
        if (!tools_.mtools("mlabel", image, {"::" + out.label})) return failed();
      }

      // Files up to this round's share of the target; the last round fills
      // it up.
      int goal = round + 1 == rounds ? target : target * (round + 1) / rounds;
      std::vector<PutFile> batch = round == 0 ? extra : std::vector<PutFile>();
      for (const PutFile& f : batch) freeClusters -= clustersOf(f);
      while (static_cast<int>(out.files.size() + batch.size()) < goal) {
        // Twice a fair share of the free space at most, so that the space
        // lasts for the files still to come but can run out at times.
        int toPut = goal - static_cast<int>(out.files.size() + batch.size());
        int share = 2 * freeClusters * kVolSectorSize / toPut;
        batch.push_back(newFile(std::min({scale, share, freeClusters * kVolSectorSize})));
        freeClusters -= clustersOf(batch.back());
      }
      if (!copyIn(batch, "::", image)) return failed();
      for (PutFile& f : batch) out.files[f.name] = f;

      // Deleting between rounds frees clusters in the middle of the used
      // ones; the files of the next round are then split over them.
      if (round + 1 < rounds || random_.chance(30)) {
        std::vector<std::string> doomed;
        for (const auto& [name, file] : out.files) {
          if (kept.count(name) == 0 && random_.chance(35)) doomed.push_back("::" + name);
        }
        if (!doomed.empty()) {
          if (!tools_.mtools("mdel", image, doomed)) return failed();
          for (const std::string& d : doomed) {
            freeClusters += clustersOf(out.files[d.substr(2)]);
            out.files.erase(d.substr(2));
          }
          out.deleted += static_cast<int>(doomed.size());
        }
      }
    }

    if (!tools_.mtools("mdir", image, {"-b", "::"})) return failed();
    const std::string& listed = tools_.output();
    for (std::size_t start = 0, end; start < listed.size(); start = end + 1) {
      end = listed.find('\n', start);
      if (end == std::string::npos) end = listed.size();
      std::string line = listed.substr(start, end - start);
      if (line.compare(0, 3, "::/") != 0) continue;
      line = line.substr(3);
      if (!line.empty() && line.back() == '/') line.pop_back();
      out.order.push_back(line);
    }

    out.raw = readFile(image);
    out.fragmented = countFragmented(Fat12Volume(out.raw));
    return true;
  }

 private:
  bool failed() {
    ADD_FAILURE() << "FAT tool failed: " << tools_.command() << "\n" << tools_.output();
    return false;
  }

  static int clustersOf(const PutFile& f) {
    return static_cast<int>((f.data.size() + kVolSectorSize - 1) / kVolSectorSize);
  }

  // A file of at most `limit` bytes. Empty files and sizes on and next to
  // a cluster boundary come up more often than chance would give them.
  PutFile newFile(int limit) {
    PutFile f;
    f.name = names_.next(random_);
    int size = 0;
    int kind = static_cast<int>(random_.between(0, 9));
    int clusters = limit / kVolSectorSize;
    if (kind == 0 || limit == 0) {
      size = 0;
    } else if (kind <= 2 && clusters > 0) {
      size = static_cast<int>(random_.between(1, clusters)) * kVolSectorSize;
    } else if (kind == 3 && clusters > 0) {
      size = static_cast<int>(random_.between(1, clusters)) * kVolSectorSize - 1;
      if (random_.chance(50) && size + 2 <= limit) size += 2;
    } else {
      size = static_cast<int>(random_.between(1, limit));
    }
    f.data = patternBytes(static_cast<std::size_t>(size), random_.next());
    f.time = random_.between(kEarliestTime, kLatestTime);
    return f;
  }

  // Writes the files as sources with their times, then copies them in with
  // one mcopy that keeps the times.
  bool copyIn(const std::vector<PutFile>& files, const std::string& target,
              const std::string& image) {
    if (files.empty()) return true;
    std::vector<std::string> args = {"-m"};
    for (const PutFile& f : files) {
      work_.write(f.name, f.data);
      struct timespec times[2];
      times[0].tv_sec = static_cast<time_t>(f.time);
      times[0].tv_nsec = 0;
      times[1] = times[0];
      if (utimensat(AT_FDCWD, work_.file(f.name).c_str(), times, 0) != 0) {
        ADD_FAILURE() << "cannot set the time of " << work_.file(f.name);
        return false;
      }
      args.push_back(work_.file(f.name));
    }
    args.push_back(target);
    return tools_.mtools("mcopy", image, args);
  }

  FatTools& tools_;
  Random& random_;
  NameSource& names_;
  ScratchDir work_;
};

// FAT keeps seconds in steps of two.
int64_t fatTime(int64_t seconds) { return seconds - seconds % 2; }

std::string listingLine(const std::string& name, int64_t size, int64_t seconds,
                        const char* letters) {
  time_t t = static_cast<time_t>(fatTime(seconds));
  struct tm utc;
  gmtime_r(&t, &utc);
  char line[128];
  std::snprintf(line, sizeof line, "%-12s %8lld %04d/%02d/%02d %02d:%02d:%02d %s   ", name.c_str(),
                static_cast<long long>(size), utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec, letters);
  return line;
}

// A label is eleven bytes, listed like a name: the first eight, then a
// point and the rest where there is more.
std::string labelName(const std::string& label) {
  return label.size() <= 8 ? label : label.substr(0, 8) + "." + label.substr(8);
}

struct Totals {
  int volumes = 0, files = 0, deleted = 0, fragmented = 0;
  int64_t bytes = 0;
};

class ReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // dimcut dates its files in local time; with UTC the expected times
    // are the ones put in.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void SetUp() override {
    std::string missing = tools_.missing();
    if (!missing.empty()) {
      GTEST_SKIP() << "cannot check against real FAT tools, missing: " << missing;
    }
  }

  // Runs dimcut on the disks of `volumes`, in order, in one image and
  // compares its listing, its files and their times with what was put in.
  void expectUnpacked(const std::vector<MadeVolume>& volumes, Totals& totals) {
    std::vector<DiskLayout> disks;
    for (const MadeVolume& v : volumes) disks.push_back(Fat12Volume(v.raw).toDisk("REFERENCE"));
    ScratchDir output;
    Bytes image = buildImage(disks);
    RunResult run = runOnImage(image, output);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // A test finds nothing wrong: its listing is the extraction's.
    ScratchDir images;
    images.write("image.d88", image);
    RunResult tested = runDimcut({"-t", images.file("image.d88")}, images.path());
    EXPECT_EQ(tested.status, 0) << tested.out;
    EXPECT_EQ(tested.out, run.out);
    EXPECT_EQ(tested.err, "");

    std::string lineEnd = hostLines("\n");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < run.out.size(); start = end + lineEnd.size()) {
      end = run.out.find(lineEnd, start);
      if (end == std::string::npos) end = run.out.size();
      lines.push_back(run.out.substr(start, end - start));
    }

    // Each disk's lines follow the directory order. mdir gives that order
    // for files and the subdirectory but not for the label, so the label
    // line is looked for among the disk's lines.
    std::map<std::string, const PutFile*> expectedFiles;
    std::size_t next = 0;
    for (std::size_t d = 0; d < volumes.size(); ++d) {
      SCOPED_TRACE("disk " + std::to_string(d));
      const MadeVolume& v = volumes[d];
      std::size_t count = v.order.size() + (v.label.empty() ? 0 : 1);
      ASSERT_LE(next + count, lines.size()) << run.out;
      std::vector<std::string> diskLines(lines.begin() + next, lines.begin() + next + count);
      next += count;
      if (!v.label.empty()) {
        std::string labelLine = listingLine(labelName(v.label), 0, v.clock, "V ");
        auto found = std::find(diskLines.begin(), diskLines.end(), labelLine);
        ASSERT_NE(found, diskLines.end()) << labelLine << "\nnot in\n" << run.out;
        diskLines.erase(found);
      }
      std::vector<std::string> expected;
      for (const std::string& name : v.order) {
        if (name == v.subdirectory) {
          expected.push_back(listingLine(name, 0, v.clock, "D "));
          continue;
        }
        auto f = v.files.find(name);
        ASSERT_NE(f, v.files.end()) << "mdir lists " << name << ", which was not put in";
        expected.push_back(listingLine(name, f->second.data.size(), f->second.time, "A "));
        expectedFiles[name] = &f->second;  // a later disk's file replaces it
      }
      EXPECT_EQ(diskLines, expected);
      EXPECT_EQ(v.files.size() + (v.subdirectory.empty() ? 0 : 1), v.order.size());
      totals.volumes++;
      totals.deleted += v.deleted;
      totals.fragmented += v.fragmented;
    }
    EXPECT_EQ(next, lines.size()) << "lines beyond the last disk's:\n" << run.out;

    std::map<std::string, Bytes> files = output.files();
    std::set<std::string> written, put;
    for (const auto& f : files) written.insert(f.first);
    for (const auto& f : expectedFiles) put.insert(f.first);
    EXPECT_EQ(written, put);
    for (const auto& [name, file] : expectedFiles) {
      auto got = files.find(name);
      if (got == files.end()) continue;
      EXPECT_TRUE(got->second == file->data)
          << name << ": " << got->second.size() << " bytes written, " << file->data.size()
          << " put in" << firstDifference(got->second, file->data);
      struct stat st;
      ASSERT_EQ(stat(output.file(name).c_str(), &st), 0) << name;
      EXPECT_EQ(static_cast<int64_t>(st.st_mtime), fatTime(file->time)) << name;
      totals.files++;
      totals.bytes += static_cast<int64_t>(file->data.size());
    }
  }

  static std::string firstDifference(const Bytes& a, const Bytes& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (a[i] != b[i]) return ", first difference at byte " + std::to_string(i);
    }
    return "";
  }

  static void report(const char* what, const Totals& t) {
    std::printf("%s: %d volumes, %d files (%lld bytes) compared, %d deleted, %d split\n", what,
                t.volumes, t.files, static_cast<long long>(t.bytes), t.deleted, t.fragmented);
  }

  FatTools tools_;
};

// Forty volumes of one disk each, one test per seed. The first fills the
// root directory, the second holds no files at all, the third adds files
// dated at the first and the last second that the plans use; the others
// take random counts.
constexpr uint32_t kOneDiskSeeds = 40;

bool makeOneDiskVolume(FatTools& tools, uint32_t seed, MadeVolume& volume) {
  Random random(seed);
  NameSource names;
  std::vector<PutFile> extra;
  if (seed == 3) {
    extra = {{"FIRST.DAT", patternBytes(1500, 3), kEarliestTime},
             {"LAST.DAT", patternBytes(2048, 4), kLatestTime}};
    for (const PutFile& f : extra) names.reserve(f.name);
  }
  VolumeMaker maker(tools, random, names);
  int count = seed == 1 ? kFillRoot : seed == 2 ? 0 : kRandomCount;
  return maker.make(count, extra, volume);
}

class OneDisk : public ReferenceTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OneDisk, RandomVolume) {
  MadeVolume volume;
  ASSERT_TRUE(makeOneDiskVolume(tools_, GetParam(), volume));
  Totals totals;
  expectUnpacked({volume}, totals);
  report(("seed " + std::to_string(GetParam())).c_str(), totals);
}

INSTANTIATE_TEST_SUITE_P(Seed, OneDisk, ::testing::Range<uint32_t>(1, kOneDiskSeeds + 1),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::to_string(info.param);
                         });

// The seeds' plans split files over freed clusters; without a split file
// they would test too little. Making volumes is enough to see it.
TEST_F(ReferenceTest, SomeSeedSplitsAFile) {
  for (uint32_t seed = 1; seed <= kOneDiskSeeds; ++seed) {
    MadeVolume volume;
    ASSERT_TRUE(makeOneDiskVolume(tools_, seed, volume)) << "seed " << seed;
    if (volume.fragmented > 0) return;
  }
  ADD_FAILURE() << "no seed's volume had a split file; the plans test too little";
}

// One image of five disks with different names: the listing runs through
// the disks in order and every disk's files are written.
TEST_F(ReferenceTest, SeveralDisksInOneImage) {
  Random random(1001);
  NameSource names;
  VolumeMaker maker(tools_, random, names);
  std::vector<MadeVolume> volumes(5);
  for (MadeVolume& v : volumes) ASSERT_TRUE(maker.make(kRandomCount, {}, v));
  Totals totals;
  expectUnpacked(volumes, totals);
  report("five disks in one image", totals);
}

// The same name on the first and the last of three disks: both are listed,
// and the file left behind is the last disk's, with its time.
TEST_F(ReferenceTest, LaterDiskWinsForTheSameName) {
  Random random(2002);
  NameSource names;
  ASSERT_TRUE(names.reserve("TWICE.DAT"));
  VolumeMaker maker(tools_, random, names);
  PutFile first{"TWICE.DAT", patternBytes(5000, 1), 1000000000};
  PutFile last{"TWICE.DAT", patternBytes(3100, 2), 1200000000};
  std::vector<MadeVolume> volumes(3);
  ASSERT_TRUE(maker.make(kRandomCount, {first}, volumes[0]));
  ASSERT_TRUE(maker.make(kRandomCount, {}, volumes[1]));
  ASSERT_TRUE(maker.make(kRandomCount, {last}, volumes[2]));
  ASSERT_TRUE(volumes[0].files.count("TWICE.DAT") && volumes[2].files.count("TWICE.DAT"))
      << "a round's deletions took the shared file";
  Totals totals;
  expectUnpacked(volumes, totals);
  report("same name on two disks", totals);
}

// The clusters of the chain of root entry `index`, up to its end mark.
std::vector<int> chainOf(Fat12Volume& v, int index) {
  std::vector<int> chain;
  for (unsigned c = le16(v.raw(), kVolDirSector * kVolSectorSize + 32 * index + 26);
       c >= 2 && c <= 388 && chain.size() < 400; c = v.fat(static_cast<int>(c))) {
    chain.push_back(static_cast<int>(c));
  }
  return chain;
}

void setLe16In(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

struct ChainBreak {
  const char* name;
  // Breaks the volume whose root holds A.TXT, B.TXT, C.TXT and D.TXT, in
  // that order, with their chains.
  void (*apply)(Fat12Volume& v, std::vector<std::vector<int>>& chains);
};

// A cluster no file uses.
int freeCluster(Fat12Volume& v) {
  for (int c = 388; c >= 2; --c) {
    if (v.fat(c) == 0) return c;
  }
  return 0;
}

const ChainBreak kChainBreaks[] = {
    {"free cluster", [](Fat12Volume& v, auto& c) { v.setFat(c[0][1], 0); }},
    {"end mark early", [](Fat12Volume& v, auto& c) { v.setFat(c[0][0], 0xFFF); }},
    {"reserved value", [](Fat12Volume& v, auto& c) { v.setFat(c[0][1], 0xFF8); }},
    {"out of range", [](Fat12Volume& v, auto& c) { v.setFat(c[1][0], 500); }},
    {"loop", [](Fat12Volume& v, auto& c) { v.setFat(c[2].back(), c[2][0]); }},
    {"loop in the middle", [](Fat12Volume& v, auto& c) { v.setFat(c[2][3], c[2][1]); }},
    {"chain longer than the size",
     [](Fat12Volume& v, auto& c) {
       int spare = freeCluster(v);
       v.setFat(c[0].back(), static_cast<unsigned>(spare));
       v.setFat(spare, 0xFFF);
     }},
    {"into another file", [](Fat12Volume& v, auto& c) { v.setFat(c[1].back(), c[0][1]); }},
    {"same first cluster",
     [](Fat12Volume& v, auto& c) { setLe16In(v.entry(1) + 26, static_cast<unsigned>(c[0][0])); }},
    {"size beyond the chain",
     [](Fat12Volume& v, auto&) {
       uint8_t* size = v.entry(3) + 28;
       size[0] = 0x10;
       size[1] = 0x27;  // 10000 bytes
     }},
    {"first cluster beyond the volume",
     [](Fat12Volume& v, auto&) { setLe16In(v.entry(2) + 26, 1000); }},
    {"two faults at once",
     [](Fat12Volume& v, auto& c) {
       v.setFat(c[0][1], 0);
       v.setFat(c[3][0], 0xFFF);
     }},
};

// fsck.fat's verdict on broken chains is the oracle: every file it names
// in one of its findings, -t names in a fault line too (as the file the
// line is about, or as the one a cluster is shared with). A cluster marked
// bad is left out: fsck.fat 4.2 stops with an internal error on one.
TEST_F(ReferenceTest, TestNamesEveryFileFsckFindsAChainFaultIn) {
  ScratchDir work;
  std::string volume = work.file("volume.img");
  ASSERT_TRUE(tools_.format(volume)) << tools_.output();
  const struct {
    const char* name;
    std::size_t size;
  } kFiles[] = {{"A.TXT", 3000}, {"B.TXT", 1500}, {"C.TXT", 5000}, {"D.TXT", 2500}};
  for (const auto& f : kFiles) {
    work.write(f.name, patternBytes(f.size, static_cast<uint32_t>(f.size)));
    ASSERT_TRUE(tools_.mtools("mcopy", volume, {work.file(f.name), "::"})) << tools_.output();
  }
  ASSERT_TRUE(tools_.check(volume)) << "the unbroken volume is not clean:\n" << tools_.output();
  Bytes made = readFile(volume);

  for (const ChainBreak& b : kChainBreaks) {
    SCOPED_TRACE(b.name);
    Fat12Volume v(made);
    std::vector<std::vector<int>> chains;
    for (int i = 0; i < 4; ++i) chains.push_back(chainOf(v, i));
    ASSERT_EQ(chains[2].size(), 5u);
    b.apply(v, chains);
    ASSERT_TRUE(writeBytes(volume, v.raw()));
    EXPECT_FALSE(tools_.check(volume)) << "fsck.fat finds nothing wrong";
    std::set<std::string> named;
    std::string verdict = tools_.output();
    for (std::size_t at = 0; at < verdict.size();) {
      std::size_t end = verdict.find('\n', at);
      if (end == std::string::npos) end = verdict.size();
      std::string line = verdict.substr(at, end - at);
      // A finding starts with the file's path; the summary with the volume's.
      if (!line.empty() && line[0] == '/' && line.compare(0, volume.size(), volume) != 0)
        named.insert(line.substr(1, line.find(' ') - 1));
      at = end + 1;
    }
    EXPECT_FALSE(named.empty()) << verdict;

    work.write("image.d88", buildImage({v.toDisk()}));
    RunResult tested = runDimcut({"-t", work.file("image.d88")}, work.path());
    EXPECT_EQ(tested.status, 2);
    for (const std::string& name : named) {
      bool found = tested.out.find("disk 1 " + name + ": ") != std::string::npos ||
                   tested.out.find(hostLines("used by " + name + "\n")) != std::string::npos;
      EXPECT_TRUE(found) << "fsck.fat names " << name << ":\n"
                         << verdict << "-t names:\n"
                         << tested.out;
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
