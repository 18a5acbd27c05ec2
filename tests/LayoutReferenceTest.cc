// Every layout dimcut reads, checked against real FAT tools: a volume of
// each is made by mkfs.fat and filled by mtools (files of many sizes, a
// label, subdirectories, a deleted file and a file split over the space it
// left), wrapped into a D88 disk with its records in order and interleaved,
// and unpacked by dimcut; mcopy unpacks the same volume from its raw
// sectors. Both must give the same files, byte for byte with their times:
// dimcut -r as mcopy -s, dimcut alone as the files of the root. The layouts
// DOS defined without a parameter block are made with one, which is wiped
// from the disk dimcut reads. Damaged copies of each volume are judged by
// fsck.fat -n and by dimcut -t, which must both find the damage and name
// the same file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"
#include "tests/support/JsonLines.h"

namespace dimcut {
namespace testing {
namespace {

struct LayoutRow {
  const char* name;
  FatFormat format;
  bool block;          // the disk keeps its parameter block
  const char* source;  // the layout's source in the JSON disk object
};

void PrintTo(const LayoutRow& row, std::ostream* os) { *os << row.name; }

unsigned le16(const Bytes& b, int offset) { return b[offset] | (b[offset + 1] << 8); }

// What of the boot sector mkfs.fat wrote differs from `f`; empty when
// nothing does.
std::string layoutDifferences(const Bytes& raw, const FatFormat& f) {
  if (raw.size() != static_cast<std::size_t>(f.totalSectors()) * f.sectorSize) {
    return "volume of " + std::to_string(raw.size()) + " bytes";
  }
  const struct {
    const char* field;
    unsigned value, expected;
  } fields[] = {{"bytes per sector", le16(raw, 11), static_cast<unsigned>(f.sectorSize)},
                {"sectors per cluster", raw[13], static_cast<unsigned>(f.sectorsPerCluster)},
                {"reserved sectors", le16(raw, 14), static_cast<unsigned>(f.reservedSectors)},
                {"tables", raw[16], static_cast<unsigned>(f.tableCount)},
                {"root entries", le16(raw, 17), static_cast<unsigned>(f.rootEntries)},
                {"total sectors", le16(raw, 19), static_cast<unsigned>(f.totalSectors())},
                {"media byte", raw[21], f.media},
                {"sectors per table", le16(raw, 22), static_cast<unsigned>(f.tableSectors)},
                {"sectors per track", le16(raw, 24), static_cast<unsigned>(f.sectorsPerTrack)},
                {"heads", le16(raw, 26), static_cast<unsigned>(f.heads)}};
  std::string out;
  for (const auto& field : fields) {
    if (field.value == field.expected) continue;
    out += std::string(out.empty() ? "" : ", ") + field.field + " " + std::to_string(field.value) +
           " instead of " + std::to_string(field.expected);
  }
  return out;
}

// The chain of the root file whose entry starts with `name` (11 bytes,
// space-padded), as the volume's first table gives it.
std::vector<int> chainOf(Fat12Volume& v, const std::string& name) {
  std::vector<int> chain;
  for (int i = 0; i < v.format().rootEntries; ++i) {
    const uint8_t* e = v.entry(i);
    if (std::memcmp(e, name.data(), 11) != 0) continue;
    for (unsigned c = e[26] | (e[27] << 8);
         c >= 2 && c <= static_cast<unsigned>(v.format().lastCluster()) && chain.size() < 5000;
         c = v.fat(static_cast<int>(c))) {
      chain.push_back(static_cast<int>(c));
    }
  }
  return chain;
}

void setFirstCluster(Fat12Volume& v, const std::string& name, int cluster) {
  for (int i = 0; i < v.format().rootEntries; ++i) {
    uint8_t* e = v.entry(i);
    if (std::memcmp(e, name.data(), 11) != 0) continue;
    e[26] = static_cast<uint8_t>(cluster);
    e[27] = static_cast<uint8_t>(cluster >> 8);
  }
}

// The files a volume is filled with: name on the volume, size.
struct PutFile {
  std::string name;
  std::size_t size;
};

class LayoutReference : public ::testing::TestWithParam<LayoutRow> {
 protected:
  void SetUp() override {
    if (testingWindowsHost()) GTEST_SKIP() << "not for this build: POSIX file times";
    std::string missing = tools_.missing();
    if (!missing.empty())
      GTEST_SKIP() << "cannot check against real FAT tools, missing: " << missing;
  }

  // Makes the row's volume in `raw_` with mkfs.fat and mtools. Returns
  // false with a test failure where a tool fails.
  bool makeVolume() {
    const FatFormat& f = GetParam().format;
    std::string image = work_.file("volume.img");
    tools_.setClock(1136214245);  // 2006-01-02 15:04:05 UTC: the label, new directories
    if (!tools_.format(image, f)) return failed();
    std::string differences = layoutDifferences(readFile(image), f);
    if (!differences.empty()) {
      ADD_FAILURE() << "mkfs.fat made another layout than asked for: " << differences;
      return false;
    }
    const std::size_t cluster = static_cast<std::size_t>(f.clusterBytes());
    const std::size_t sector = static_cast<std::size_t>(f.sectorSize);
    std::vector<PutFile> files = {
        {"EMPTY.TXT", 0},       {"ONE.BIN", 1},           {"SHORT.BIN", sector - 1},
        {"SECTOR.BIN", sector}, {"OVER.BIN", sector + 1}, {"CLUSTERS.BIN", 3 * cluster + 7},
        {"TENK.DAT", 10000},    {"FIRST.DAT", 30000},     {"GAP.DAT", 20000},
        {"AFTER.DAT", 10000},   {"LARGE.DAT", 100000}};
    std::vector<std::string> args = {"-m"};
    int64_t time = 946684800;  // 2000-01-01
    for (std::size_t i = 0; i < files.size(); ++i) {
      source_.write(files[i].name, patternBytes(files[i].size, static_cast<uint32_t>(i + 1)));
      if (!setTime(source_.file(files[i].name), time + 86402 * static_cast<int64_t>(i)))
        return false;
      args.push_back(source_.file(files[i].name));
    }
    args.push_back("::");
    if (!tools_.mtools("mcopy", image, args)) return failed();
    if (!tools_.mtools("mlabel", image, {"::LAYOUTS"})) return failed();
    if (!tools_.mtools("mmd", image, {"::SUB", "::SUB/DEEP"})) return failed();
    source_.write("INNER.TXT", patternBytes(2 * cluster + 100, 40));
    source_.write("DEEPEST.BIN", patternBytes(5000, 41));
    if (!setTime(source_.file("INNER.TXT"), 1200000000) ||
        !setTime(source_.file("DEEPEST.BIN"), 1300000002)) {
      return false;
    }
    if (!tools_.mtools("mcopy", image, {"-m", source_.file("INNER.TXT"), "::SUB"}) ||
        !tools_.mtools("mcopy", image, {"-m", source_.file("DEEPEST.BIN"), "::SUB/DEEP"})) {
      return failed();
    }
    // The gap the deleted file leaves is filled first by a file too large
    // for it, which goes on after the files behind the gap.
    if (!tools_.mtools("mdel", image, {"::GAP.DAT"})) return failed();
    source_.write("SPLIT.BIN", patternBytes(45000, 42));
    if (!setTime(source_.file("SPLIT.BIN"), 1400000000)) return false;
    if (!tools_.mtools("mcopy", image, {"-m", source_.file("SPLIT.BIN"), "::"})) return failed();
    raw_ = readFile(image);
    Fat12Volume v(raw_, f);
    std::vector<int> split = chainOf(v, "SPLIT   BIN");
    bool fragmented = false;
    for (std::size_t i = 1; i < split.size(); ++i) fragmented |= split[i] != split[i - 1] + 1;
    EXPECT_TRUE(fragmented) << "mtools did not split SPLIT.BIN over the gap";
    return true;
  }

  // The row's disk of the volume `raw`: its block wiped where the row has
  // none.
  Bytes imageOf(Bytes raw, RecordOrder order) const {
    if (!GetParam().block) std::memset(raw.data(), 0, 62);
    return buildImage({wrapVolume(raw, GetParam().format, "LAYOUT", order)});
  }

  bool setTime(const std::string& path, int64_t seconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                {static_cast<time_t>(seconds), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
    ADD_FAILURE() << "cannot date " << path;
    return false;
  }

  bool failed() {
    ADD_FAILURE() << tools_.command() << "\n" << tools_.output();
    return false;
  }

  FatTools tools_;
  ScratchDir work_;
  ScratchDir source_;
  Bytes raw_;
};

// The regular files below `dir`, by path, with their modification times.
std::map<std::string, int64_t> fileTimes(const ScratchDir& dir) {
  std::map<std::string, int64_t> times;
  for (const auto& [path, bytes] : dir.tree()) {
    if (!path.empty() && path.back() == '/') continue;
    struct stat st;
    if (stat(dir.file(path).c_str(), &st) == 0) times[path] = static_cast<int64_t>(st.st_mtime);
  }
  return times;
}

TEST_P(LayoutReference, ExtractsAsMcopyDoes) {
  ScopedTimeZone utc("UTC");
  ASSERT_TRUE(makeVolume());
  std::string raw = work_.file("volume.img");
  ScratchDir mcopied;
  ASSERT_TRUE(tools_.mtools("mcopy", raw, {"-s", "-m", "-n", "::*", mcopied.path() + "/"}))
      << tools_.output();
  std::map<std::string, Bytes> expected = mcopied.tree();
  ASSERT_EQ(expected.count("SUB/DEEP/DEEPEST.BIN"), 1u) << "mcopy -s did not copy the tree";
  ASSERT_EQ(expected.count("GAP.DAT"), 0u);
  std::map<std::string, Bytes> rootFiles;
  for (const auto& [path, bytes] : expected) {
    if (path.find('/') == std::string::npos) rootFiles[path] = bytes;
  }

  for (RecordOrder order : {RecordOrder::kInOrder, RecordOrder::kInterleaved}) {
    SCOPED_TRACE(order == RecordOrder::kInOrder ? "records in order" : "records interleaved");
    work_.write("image.d88", imageOf(raw_, order));
    std::string image = work_.file("image.d88");

    ScratchDir tree;
    RunResult recursive = runDimcut({"-r", image}, tree.path());
    EXPECT_EQ(recursive.status, 0) << recursive.err;
    EXPECT_EQ(recursive.err, "");
    EXPECT_EQ(tree.tree(), expected);
    EXPECT_EQ(fileTimes(tree), fileTimes(mcopied));

    ScratchDir root;
    RunResult plain = runDimcut({image}, root.path());
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(root.tree(), rootFiles);

    // A clean volume: the test finds nothing, and fsck.fat agrees.
    RunResult tested = runDimcut({"-t", "-r", image}, work_.path());
    EXPECT_EQ(tested.status, 0) << tested.out;
    EXPECT_EQ(tested.out, recursive.out);

    RunResult json = runDimcut({"-l", "--json", image}, work_.path());
    ASSERT_EQ(json.status, 0);
    nlohmann::json disk = jsonLines(json.out).at(0);
    const FatFormat& f = GetParam().format;
    EXPECT_EQ(disk["layout"]["source"], GetParam().source);
    EXPECT_EQ(disk["layout"]["sectorSize"], f.sectorSize);
    EXPECT_EQ(disk["layout"]["sectorsPerTrack"], f.sectorsPerTrack);
    EXPECT_EQ(disk["layout"]["cylinders"], f.cylinders);
    EXPECT_EQ(disk["layout"]["heads"], f.heads);
  }
  EXPECT_TRUE(tools_.check(raw)) << tools_.output();
}

struct Damage {
  const char* what;
  std::function<void(Fat12Volume&)> apply;
  const char* path;      // the file dimcut's fault line names; empty: the disk
  const char* fsckSays;  // what fsck.fat's report holds
  bool twoTables;        // only on volumes with two tables
};

TEST_P(LayoutReference, FindsTheDamageFsckFinds) {
  ScopedTimeZone utc("UTC");
  ASSERT_TRUE(makeVolume());
  const Damage damages[] = {
      {"a chain cut short", [](Fat12Volume& v) { v.setFat(chainOf(v, "LARGE   DAT")[0], 0); },
       "LARGE.DAT", "LARGE.DAT", false},
      {"a chain that loops",
       [](Fat12Volume& v) {
         std::vector<int> chain = chainOf(v, "TENK    DAT");
         v.setFat(chain.back(), static_cast<unsigned>(chain.front()));
       },
       "TENK.DAT", "TENK.DAT", false},
      {"two files in the same clusters",
       [](Fat12Volume& v) { setFirstCluster(v, "AFTER   DAT", chainOf(v, "TENK    DAT")[0]); },
       "AFTER.DAT", "AFTER.DAT", false},
      {"tables that differ",
       [](Fat12Volume& v) { v.setFatCopy(1, chainOf(v, "FIRST   DAT")[0], 0); }, "", "FATs differ",
       true},
  };
  for (const Damage& d : damages) {
    if (d.twoTables && GetParam().format.tableCount < 2) continue;
    SCOPED_TRACE(d.what);
    Fat12Volume v(raw_, GetParam().format);
    d.apply(v);
    writeBytes(work_.file("damaged.img"), v.raw());
    EXPECT_FALSE(tools_.check(work_.file("damaged.img"))) << "fsck.fat finds nothing";
    EXPECT_NE(tools_.output().find(d.fsckSays), std::string::npos) << tools_.output();

    work_.write("damaged.d88", imageOf(v.raw(), RecordOrder::kInterleaved));
    RunResult tested = runDimcut({"-t", "-r", work_.file("damaged.d88")}, work_.path());
    EXPECT_EQ(tested.status, 2) << tested.out;
    std::string line =
        hostLines(std::string("disk 1") + (*d.path != '\0' ? " " : "") + d.path + ": ");
    EXPECT_NE(tested.out.find(line), std::string::npos) << tested.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutReference,
    ::testing::Values(
        LayoutRow{"fixed", FatFormat::fixedLayout(), true, "fixed"},
        LayoutRow{"twoHD", FatFormat::twoHD(), true, "parameter-block"},
        LayoutRow{"twoDD640", FatFormat::twoDD640(), true, "parameter-block"},
        LayoutRow{"twoDD720", FatFormat::twoDD720(), true, "parameter-block"},
        LayoutRow{"highDensity1440", FatFormat::highDensity1440(), true, "parameter-block"},
        LayoutRow{"twoHDWithoutBlock", FatFormat::twoHD(), false, "media-byte"},
        LayoutRow{"doubleSided320WithoutBlock", FatFormat::doubleSided320(), false, "media-byte"},
        LayoutRow{"doubleSided360WithoutBlock", FatFormat::doubleSided360(), false, "media-byte"}),
    [](const ::testing::TestParamInfo<LayoutRow>& info) { return std::string(info.param.name); });

// The paths whose bytes differ between `got` and `expected`, or that only
// one of them holds; empty where none do.
std::string differingFiles(const std::map<std::string, Bytes>& got,
                           const std::map<std::string, Bytes>& expected) {
  std::string out;
  for (const auto& [path, bytes] : got) {
    auto e = expected.find(path);
    if (e == expected.end() || e->second != bytes) out += path + " ";
  }
  for (const auto& [path, bytes] : expected) {
    if (got.count(path) == 0) out += path + " (missing) ";
  }
  return out;
}

// Tracks a dump lost, on every layout dimcut reads by a parameter block
// (and on the fixed one, which keeps its layout): the track table ending
// a cylinder early, and the last sectors of five of the first eight
// tracks gone, so that those tracks outvote the others. The volume is
// filled to its last cluster first. What dimcut extracts is what mcopy
// extracts from the same volume with the lost sectors zeroed: files wholly
// in the sectors present come out intact, the lost sectors read as zeros,
// and a test names each lost sector of a file once.
class LostTracks : public LayoutReference {};

TEST_P(LostTracks, KeepTheBlocksLayoutAndReadAsZeros) {
  ScopedTimeZone utc("UTC");
  ASSERT_TRUE(makeVolume());
  const FatFormat& f = GetParam().format;
  std::string volume = work_.file("volume.img");
  {
    Fat12Volume v(raw_, f);
    source_.write("FILL.BIN", patternBytes(static_cast<std::size_t>(v.freeClusterCount()) *
                                               static_cast<std::size_t>(f.clusterBytes()),
                                           50));
    ASSERT_TRUE(tools_.mtools("mcopy", volume, {source_.file("FILL.BIN"), "::"}))
        << tools_.output();
    raw_ = readFile(volume);
    ASSERT_EQ(Fat12Volume(raw_, f).freeClusterCount(), 0);
  }

  struct Loss {
    const char* what;
    std::function<bool(int track, int r)> lost;
  };
  const int lastCylinder = f.cylinders - 1;
  const int kept = f.sectorsPerTrack > 5 ? 5 : f.sectorsPerTrack - 1;
  const Loss losses[] = {
      {"the track table ends a cylinder early",
       [=](int track, int) { return track / 2 == lastCylinder; }},
      {"five of the first eight tracks lost their last sectors",
       [=](int track, int r) { return track >= 3 && track <= 7 && r > kept; }},
  };
  for (const Loss& loss : losses) {
    SCOPED_TRACE(loss.what);
    DiskLayout disk = wrapVolume(raw_, f, "LOST", RecordOrder::kInterleaved);
    Bytes zeroed = raw_;
    std::vector<std::pair<int, int>> lost;
    const Fat12Volume placing(Bytes(), f);
    for (int s = 0; s < f.totalSectors(); ++s) {
      SectorPlace p = placing.placeOf(s);
      if (!loss.lost(p.track, p.r)) continue;
      lost.emplace_back(p.track, p.r);
      dropSector(disk, p);
      std::memset(zeroed.data() + static_cast<std::size_t>(s) * f.sectorSize, 0,
                  static_cast<std::size_t>(f.sectorSize));
    }
    ASSERT_FALSE(lost.empty());
    for (auto it = disk.tracks.begin(); it != disk.tracks.end();) {
      it = it->second.sectors.empty() ? disk.tracks.erase(it) : std::next(it);
    }
    work_.write("lost.d88", buildImage({disk}));
    writeBytes(work_.file("zeroed.img"), zeroed);
    ScratchDir mcopied;
    ASSERT_TRUE(
        tools_.mtools("mcopy", work_.file("zeroed.img"), {"-s", "-n", "::*", mcopied.path() + "/"}))
        << tools_.output();
    ASSERT_EQ(mcopied.tree().count("FILL.BIN"), 1u);

    ScratchDir tree;
    RunResult recursive = runDimcut({"-r", work_.file("lost.d88")}, tree.path());
    EXPECT_EQ(recursive.status, 0) << recursive.err;
    EXPECT_EQ(differingFiles(tree.tree(), mcopied.tree()), "");

    RunResult json = runDimcut({"-t", "-r", "--json", work_.file("lost.d88")}, work_.path());
    EXPECT_EQ(json.status, 2) << json.out;
    std::vector<std::string> missing;
    for (nlohmann::json o : jsonLines(json.out)) {
      if (o["type"] == "disk") {
        EXPECT_EQ(o["layout"]["source"], GetParam().source);
      }
      if (!o.contains("faults")) continue;
      for (const nlohmann::json& fault : o["faults"]) {
        if (fault["kind"] != "sector-missing") continue;
        std::pair<int, int> place(fault["track"], fault["sector"]);
        EXPECT_NE(std::find(lost.begin(), lost.end(), place), lost.end()) << fault.dump();
        missing.push_back(o.value("path", "") + " " + fault.dump());
      }
    }
    EXPECT_FALSE(missing.empty()) << json.out;
    std::vector<std::string> once = missing;
    std::sort(once.begin(), once.end());
    once.erase(std::unique(once.begin(), once.end()), once.end());
    EXPECT_EQ(once.size(), missing.size()) << json.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LostTracks,
    ::testing::Values(
        LayoutRow{"fixed", FatFormat::fixedLayout(), true, "fixed"},
        LayoutRow{"twoHD", FatFormat::twoHD(), true, "parameter-block"},
        LayoutRow{"twoDD720", FatFormat::twoDD720(), true, "parameter-block"},
        LayoutRow{"highDensity1440", FatFormat::highDensity1440(), true, "parameter-block"},
        LayoutRow{"doubleSided320", FatFormat::doubleSided320(), true, "parameter-block"},
        LayoutRow{"doubleSided360", FatFormat::doubleSided360(), true, "parameter-block"}),
    [](const ::testing::TestParamInfo<LayoutRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
