// The seed corpus of the fuzz target: intact volumes, images of several
// disks and the kinds of damage that the reader and the extraction must
// survive, on the fixed layout and on every other layout the tool reads.
// Most seeds carry only the tracks of the table, the directory and a couple
// of data tracks, so the fuzzer runs them fast; one full disk keeps the far
// end of the data area in reach.
//
//   make_images seeds DIR
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "testkit/ImageMakers.h"

namespace dimcut {
namespace testing {
namespace {

// Clusters 2 to 13 lie in tracks 2 to 4, the tracks a small seed keeps.
const std::initializer_list<int> kSmallTracks = {2, 3, 4};

DiskLayout onlyTracks(DiskLayout disk, std::initializer_list<int> keep) {
  std::map<int, TrackImage> kept;
  for (int t : keep) kept[t] = disk.tracks[t];
  disk.tracks = std::move(kept);
  return disk;
}

// Files in clusters 2 to 13 only: a label, a directory, a fragmented file,
// an empty one and a file that ends exactly on a cluster boundary.
Fat12Volume smallVolume(uint32_t seed = 1) {
  Fat12Volume v;
  v.addLabel("SEEDS");
  v.addFile("README", "TXT", text("A small volume for the fuzzer.\r\n"), {2});
  v.addFile("STORY", "TXT", patternBytes(2500, seed), {5, 3, 9});
  v.addFile("EMPTY", "", Bytes());
  v.addFile("EXACT", "BIN", patternBytes(2048, seed + 1), {6, 7});
  v.addDirectory("DOCS", 8);
  return v;
}

DiskLayout smallDisk(uint32_t seed = 1) {
  return onlyTracks(smallVolume(seed).toDisk(), kSmallTracks);
}

// A whole disk with files spread up to cluster 388.
DiskLayout fullDisk() {
  Fat12Volume v;
  for (int i = 0; i < 20; ++i) {
    v.addFile("FILE" + std::to_string(i), "DAT",
              patternBytes(static_cast<std::size_t>(i) * 1500, i));
  }
  v.addFile("BIG", "BIN", patternBytes(60000, 99));
  std::vector<int> tail;
  for (int c = 388; c > 380; --c) tail.push_back(c);
  v.addFile("LAST", "BIN", patternBytes(8 * 1024 - 7, 5), tail);
  return v.toDisk("FULL");
}

// A small volume whose directory holds `entries` and whose table is set by
// `fat` (cluster, value) pairs, on top of the small volume's files.
DiskLayout withEntries(const std::vector<EntryLayout>& entries,
                       const std::vector<std::pair<int, unsigned>>& fat = {}) {
  Fat12Volume v = smallVolume();
  for (const EntryLayout& e : entries) v.addEntry(e);
  for (const auto& [cluster, value] : fat) v.setFat(cluster, value);
  return onlyTracks(v.toDisk(), kSmallTracks);
}

EntryLayout entry(const std::string& name, const std::string& ext, uint16_t first, int32_t size) {
  EntryLayout e;
  e.name = name;
  e.ext = ext;
  e.firstCluster = first;
  e.size = size;
  return e;
}

DiskLayout damaged(const std::function<void(DiskLayout&)>& damage) {
  DiskLayout d = smallDisk();
  damage(d);
  return d;
}

// A volume of `format` with its parameter block: a label, a file split over
// two runs of clusters, an empty one, one that ends on a cluster boundary
// and a subdirectory holding a file, all in the first clusters.
Fat12Volume smallVolumeOf(const FatFormat& format) {
  Fat12Volume v(format);
  v.writeParameterBlock();
  int c = format.clusterBytes();
  v.addLabel("LAYOUT");
  v.addFile("STORY", "TXT", patternBytes(static_cast<std::size_t>(3 * c - 100), 11), {5, 2, 6});
  v.addFile("EMPTY", "", Bytes());
  v.addFile("EXACT", "BIN", patternBytes(static_cast<std::size_t>(2 * c), 12), {3, 4});
  v.addSubdirectory(0, "DOCS", 8);
  v.addFileIn(8, "INNER", "TXT", patternBytes(100, 13), {9});
  return v;
}

// The disk of `v` with only the tracks of its table, directory and
// clusters up to `lastCluster`, and its last track, so that its track
// table reaches as far as the volume does.
DiskLayout smallLayoutDisk(const Fat12Volume& v, RecordOrder order = RecordOrder::kInOrder,
                           int lastCluster = 10) {
  DiskLayout d = v.toDisk("LAYOUT", order);
  int first = v.placeOfCluster(lastCluster).track;
  std::map<int, TrackImage> kept;
  for (int t = 0; t <= first; ++t) kept[t] = d.tracks[t];
  kept[d.tracks.rbegin()->first] = d.tracks.rbegin()->second;
  d.tracks = std::move(kept);
  return d;
}

// The same without its parameter block: a layout of the media byte.
DiskLayout withoutBlock(Fat12Volume v) {
  std::memset(v.raw().data(), 0, 62);
  return smallLayoutDisk(v);
}

}  // namespace

std::vector<MadeFile> fuzzSeeds() {
  std::vector<MadeFile> out;
  auto add = [&out](const std::string& name, const std::vector<DiskLayout>& disks) {
    out.push_back({name, buildImage(disks)});
  };

  add("intact-small", {smallDisk()});
  add("intact-full", {fullDisk()});
  // Clusters 383 to 388, the far end of the data area, without the tracks
  // between.
  Fat12Volume far = smallVolume();
  far.addFile("FAR", "BIN", patternBytes(5000, 3), {388, 383, 384, 387, 385});
  add("intact-far-end", {onlyTracks(far.toDisk(), {2, 3, 78, 79})});
  add("disks-three", {smallDisk(1), smallDisk(2), smallDisk(3)});
  add("empty-volume", {onlyTracks(Fat12Volume().toDisk(), {2})});
  add("no-disk", {});
  out.push_back({"header-only", Bytes(688, 0)});

  Bytes cut = buildImage({smallDisk(), smallDisk(2)});
  cutImage(cut, cut.size() - 3000);
  out.push_back({"cut-in-second-disk", cut});
  Bytes cutHeader = buildImage({smallDisk(), smallDisk(2)});
  cutImage(cutHeader, static_cast<std::size_t>(diskStart({smallDisk(), smallDisk(2)}, 1)) + 300);
  out.push_back({"cut-in-second-header", cutHeader});

  add("absent-track", {damaged([](DiskLayout& d) { d.tracks.erase(3); })});
  add("second-disk-without-track-2",
      {smallDisk(1), damaged([](DiskLayout& d) { d.tracks.erase(2); })});
  add("short-sector", {damaged([](DiskLayout& d) { d.tracks[3].sector(2)->data.resize(512); })});
  add("short-directory", {damaged([](DiskLayout& d) { d.tracks[2].sector(2)->data.resize(100); })});
  add("data-size-overstated",
      {damaged([](DiskLayout& d) { d.tracks[3].sector(1)->dataSizeField = 4000; })});
  add("data-size-understated",
      {damaged([](DiskLayout& d) { d.tracks[3].sector(4)->dataSizeField = 16; })});
  add("changed-ids", {damaged([](DiskLayout& d) {
        d.tracks[3].sector(1)->r = 9;
        d.tracks[2].sector(2)->c = 5;
        d.tracks[4].sector(3)->n = 2;
        d.tracks[4].sector(4)->h = 0;
      })});
  add("sectors-reversed-and-extra", {damaged([](DiskLayout& d) {
        std::vector<SectorRecord>& s = d.tracks[3].sectors;
        std::reverse(s.begin(), s.end());
        SectorRecord extra = s.front();
        extra.r = 6;
        s.insert(s.begin() + 2, extra);
      })});
  add("count-0", {damaged([](DiskLayout& d) { d.tracks[2].sectors[0].countField = 0; })});
  add("count-1", {damaged([](DiskLayout& d) { d.tracks[3].sectors[0].countField = 1; })});
  add("count-65535", {damaged([](DiskLayout& d) {
        for (SectorRecord& s : d.tracks[4].sectors) s.countField = 65535;
      })});
  add("tiny-records", {damaged([](DiskLayout& d) {
        // Many records without data ahead of the real sectors, all stating
        // the largest count.
        std::vector<SectorRecord> records(200);
        for (SectorRecord& r : records) {
          r.c = 1;
          r.r = 0;
          r.countField = 65535;
        }
        std::vector<SectorRecord>& s = d.tracks[2].sectors;
        for (SectorRecord& r : s) r.countField = 65535;
        s.insert(s.begin(), records.begin(), records.end());
      })});
  add("track-entries-damaged", {damaged([](DiskLayout& d) {
        d.trackEntryField[3] = -16;
        d.trackEntryField[4] = 0x7FFFFFF0;
        d.trackEntryField[5] = 700;  // inside track 2's first record
      })});
  add("track-entry-shared", {damaged([](DiskLayout& d) { d.trackEntryField[4] = 688; })});

  for (const auto& [name, size] :
       std::vector<std::pair<std::string, int64_t>>{{"disk-size-0", 0},
                                                    {"disk-size-small", 1000},
                                                    {"disk-size-huge", 0x7FFFFFFF},
                                                    {"disk-size-negative", 0xFFFFFFFF},
                                                    {"disk-size-min", 0x80000000}}) {
    DiskLayout d = smallDisk();
    d.diskSizeField = size;
    add(name, {d, smallDisk(2)});
  }

  add("chain-loop", {withEntries({entry("LOOP", "", 10, 100000), entry("SELF", "", 12, 5000)},
                                 {{10, 11}, {11, 10}, {12, 12}})});
  add("chain-out-of-range",
      {withEntries(
          {entry("ZERO", "", 0, 3000), entry("C389", "", 389, 3000), entry("C390", "", 390, 3000),
           entry("C4095", "", 4095, 100), entry("CFFFF", "", 0xFFFF, 100),
           entry("TO500", "", 10, 5000), entry("TOFF8", "", 11, 5000)},
          {{0, 0x005}, {10, 500}, {11, 0xFF8}})});
  add("sizes", {withEntries({entry("NEG1", "", 10, -1), entry("MIN", "", 10, INT32_MIN),
                             entry("HUGE", "", 10, INT32_MAX), entry("RUNON", "", 11, 5000),
                             entry("LONG", "", 12, 2000)},
                            {{10, 0xFFF}, {11, 0xFFF}, {12, 13}, {13, 4}})});

  // Chained clusters, then a run-on from cluster 2 to the end of the data
  // area: more than the area holds unless the size is capped.
  add("chain-then-run-on", {withEntries({entry("WIDE", "", 10, INT32_MAX)},
                                        {{10, 11}, {11, 12}, {12, 13}, {13, 2}, {2, 0xFFF}})});

  // Seventeen entries that are each the whole data area again: one more
  // than a disk's output bound lets out.
  add("repeating-files", {repeatingFileDisk(FatFormat::doubleSided320(), false, 17), smallDisk(2)});

  std::vector<EntryLayout> names;
  for (const std::string& n :
       {std::string("/"), std::string("A/B"), std::string("."), std::string(".."), std::string(""),
        std::string("\x83\x74\x83\x40"), std::string("\xb1\xb2\xb3"), std::string("\x81"),
        std::string("AB\0\0CD", 6), std::string("\x05NAME"), std::string("SP CE"),
        std::string("\xe5GONE")}) {
    names.push_back(entry(n, "", 10, 10));
  }
  names.push_back(entry("..", "TXT", 10, 10));
  names.push_back(entry("NOEXT", " XY", 10, 10));
  names.push_back(entry("SAME", "", 11, 20));
  names.push_back(entry("SAME", "", 10, 30));
  names.push_back(entry("SJIS", "\x83\x74", 10, 10));
  add("names", {withEntries(names, {{10, 0xFFF}, {11, 0xFFF}})});

  // Entries named like what the target puts in the output directory (a
  // replacement's temporary name too), names that clash on the host, and
  // control bytes.
  std::vector<EntryLayout> surroundings;
  for (const auto& [base, ext] :
       std::vector<std::pair<std::string, std::string>>{{"IMAGE", "D88"},
                                                        {"OUT", "TXT"},
                                                        {"HARD", "TXT"},
                                                        {"FIFO", "TXT"},
                                                        {"DIR", "TXT"},
                                                        {"OLD", "TXT"},
                                                        {".dimcut-", "TXT"},
                                                        {"A_B", ""},
                                                        {"A\x1b"
                                                         "B",
                                                         ""},
                                                        {"\x83\x65", ""},
                                                        {"\xe3\x83\x86", ""}}) {
    surroundings.push_back(entry(base, ext, 10, 10));
  }
  add("surroundings", {withEntries(surroundings, {{10, 0xFFF}})});

  // Subdirectories: nested three deep, one over two clusters, one named
  // like the decoy folder, and chains that point back at an ancestor, at
  // the root, at themselves and out of the data area.
  Fat12Volume tree = smallVolume();
  tree.addSubdirectory(0, "DOCS", 200);
  tree.addFileIn(200, "GUIDE", "TXT", patternBytes(1500, 4));
  tree.addSubdirectory(200, "SUB", 201);
  tree.addSubdirectory(201, "DEEP", 202);
  tree.addFileIn(202, "END", "BIN", patternBytes(3000, 5));
  std::memcpy(tree.entry(tree.addSubdirectory(0, "DIR", 204)) + 8, "TXT", 3);
  tree.addFileIn(204, "IN", "TXT", patternBytes(10, 6));
  tree.addSubdirectory(0, "WIDE", 205);
  tree.setFat(205, 206);
  tree.setFat(206, 0xFFF);
  for (int i = 0; i < 40; ++i) tree.addFileIn(205, "F" + std::to_string(i), "", {});
  add("subdirectories", {tree.toDisk()});

  Fat12Volume loops = smallVolume();
  loops.addSubdirectory(0, "A", 200);
  loops.addSubdirectory(200, "B", 201);
  EntryLayout back;
  back.attributes = 0x10;
  for (const auto& [name, cluster] : std::vector<std::pair<std::string, int>>{
           {"UP", 200}, {"ROOT", 0}, {"SELF", 201}, {"FAR", 1000}}) {
    back.name = name;
    back.firstCluster = static_cast<uint16_t>(cluster);
    loops.addEntryIn(201, back);
  }
  loops.setFat(200, 200);
  add("subdirectory-loops", {loops.toDisk(), tree.toDisk()});
  // The other layouts: a parameter block on 2HD (records interleaved), 2DD
  // and 1.44 MB disks; the media byte of 2HD, 320 KB and 360 KB disks; a
  // disk of none; the largest table, whose last clusters are numbered above
  // the reserved marks; damage on 2HD; and an image of them all.
  add("layout-2hd",
      {smallLayoutDisk(smallVolumeOf(FatFormat::twoHD()), RecordOrder::kInterleaved)});
  add("layout-640", {smallLayoutDisk(smallVolumeOf(FatFormat::twoDD640()))});
  add("layout-720", {smallLayoutDisk(smallVolumeOf(FatFormat::twoDD720()))});
  add("layout-1440", {smallLayoutDisk(smallVolumeOf(FatFormat::highDensity1440()))});
  add("layout-2hd-media-byte", {withoutBlock(smallVolumeOf(FatFormat::twoHD()))});
  add("layout-320-media-byte", {withoutBlock(smallVolumeOf(FatFormat::doubleSided320()))});
  add("layout-360-media-byte", {withoutBlock(smallVolumeOf(FatFormat::doubleSided360()))});
  add("layout-none", {withoutBlock(smallVolumeOf(FatFormat::twoDD720()))});
  Fat12Volume top = smallVolumeOf(FatFormat::largestTable());
  top.addFile("TOP", "BIN", patternBytes(700, 14), {4083, 0xFF0, 0xFF5});
  DiskLayout topDisk = smallLayoutDisk(top);
  topDisk.tracks[top.placeOfCluster(4083).track] =
      top.toDisk().tracks[top.placeOfCluster(4083).track];
  add("layout-largest-table", {topDisk});
  Fat12Volume hurt = smallVolumeOf(FatFormat::twoHD());
  hurt.addFile("LOOP", "", patternBytes(5000, 15), {20, 21});
  hurt.setFat(21, 20);
  hurt.addEntry(entry("SHARED", "", 21, 900));
  hurt.addFile("MARK", "", patternBytes(3000, 17), {22, 23, 24});
  hurt.setFat(22, 0xFF8);
  hurt.addFile("RESERVE", "", patternBytes(3000, 18), {25, 26, 27});
  hurt.setFat(26, 0xFF3);
  hurt.setFatCopy(1, 3, 0);
  DiskLayout hurtDisk = smallLayoutDisk(hurt, RecordOrder::kInOrder, 30);
  dropSector(hurtDisk, hurt.placeOfCluster(5));
  shortenSector(hurtDisk, hurt.placeOfCluster(6), 300);
  add("layout-2hd-damaged", {hurtDisk});
  add("layouts-mixed", {smallDisk(), smallLayoutDisk(smallVolumeOf(FatFormat::twoHD())),
                        withoutBlock(smallVolumeOf(FatFormat::twoDD720())),
                        smallLayoutDisk(smallVolumeOf(FatFormat::highDensity1440()))});
  for (MadeFile& seed : out) seed.name += ".d88";
  return out;
}

}  // namespace testing
}  // namespace dimcut
