// A test of a tree (-t -r) checks every directory's own chain as it checks
// a file's: each damaged tree of the table gives its fault lines and
// status 2, as fsck.fat -n finds each damaged, and an intact one neither.
// The tree: DOCS (cluster 100) holds SUB (101), which holds IN.TXT
// (102-103); TOP.TXT (2-3) lies in the root.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"

namespace dimcut {
namespace testing {
namespace {

// The expected lines in the table below spell these numbers out as text (cluster 100, cluster
// 101), so changing either constant means changing those lines too.
constexpr int kDocs = 100;
constexpr int kSub = 101;

// Writes the 16-bit little-endian first-cluster field at bytes 26 and 27 of an entry: 999 is 0x3E7
// and becomes E7 03. The allocation table is left as it was, so the clusters the entry used to
// lead to stay marked in use, and the cases that use this expect them to be reported as reached by
// nothing.
void setFirstCluster(uint8_t* entry, int cluster) {
  entry[26] = static_cast<uint8_t>(cluster);
  entry[27] = static_cast<uint8_t>(cluster >> 8);
}

// One row of the table. An empty list of lines stands for an intact tree: the test derives from it
// both the exit status (0 or 2) and the verdict it expects of fsck.fat.
struct TreeCase {
  const char* what;
  // May be null, which leaves the tree as built. The numbers are slots within the directory that
  // holds the entry: docs and top count in the root (v.entry), sub counts in DOCS (v.entryIn with
  // kDocs).
  std::function<void(Fat12Volume&, int docs, int sub, int top)> damage;
  std::vector<std::string> lines;  // the fault lines, in order
  // A chain that leads into a file's data has it read as entries, which
  // give lines of their own after these.
  bool moreFollow = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure in
// place of the bytes of the struct.
void PrintTo(const TreeCase& k, std::ostream* os) { *os << k.what; }

// A volume made by mkfs.fat, so that fsck.fat can judge it, holding the
// tree; the entries' slots are handed to the damage.
bool buildTree(FatTools& tools, const ScratchDir& work, const TreeCase& k, Bytes* raw) {
  // Returns false, with raw untouched, when the volume can't be formatted. The tree and its damage
  // are made on a volume in memory and handed back in raw; the caller writes that over vol.img
  // before fsck.fat looks at it.
  std::string path = work.file("vol.img");
  if (!tools.format(path)) return false;
  Fat12Volume v(readFile(path));
  // 1500 bytes need two clusters, which is the 2 in the message that TOP.TXT has 3 clusters where
  // its size needs 2.
  int top = v.addFile("TOP", "TXT", patternBytes(1500, 1), {2, 3});
  int docs = v.addSubdirectory(0, "DOCS", kDocs);
  // SUB's entry goes into DOCS's cluster and IN.TXT's into SUB's, so the parents have to be added
  // first.
  int sub = v.addSubdirectory(kDocs, "SUB", kSub);
  v.addFileIn(kSub, "IN", "TXT", patternBytes(2000, 2), {102, 103});
  // Runs last, when the slots are known and no later addition can write over the damage.
  if (k.damage) k.damage(v, docs, sub, top);
  *raw = v.raw();
  return true;
}

class DirectoryDamage : public ::testing::TestWithParam<TreeCase> {};

// Takes one tree through both programs: fsck.fat judges the raw volume, then dimcut tests the same
// bytes wrapped in a D88 image. Comparing both with the one table shows that a row counted as
// damaged is damage to fsck.fat as well.
TEST_P(DirectoryDamage, IsFoundAsFsckFindsIt) {
  const TreeCase& k = GetParam();
  FatTools tools;
  if (!tools.missing().empty()) GTEST_SKIP() << "missing: " << tools.missing();
  // The program runs in a directory of its own, so that the last check can tell that testing a
  // tree writes no files there.
  ScratchDir work, cwd;
  Bytes raw;
  ASSERT_TRUE(buildTree(tools, work, k, &raw)) << tools.output();
  ASSERT_TRUE(writeBytes(work.file("vol.img"), raw));
  bool clean = tools.check(work.file("vol.img"));
  EXPECT_EQ(clean, k.lines.empty()) << tools.output();
  work.write("image.d88", buildImage({Fat12Volume(raw).toDisk()}));
  RunResult r = runDimcut({"-t", "-r", work.file("image.d88")}, cwd.path());
  EXPECT_EQ(r.status, k.lines.empty() ? 0 : 2) << r.out;
  std::vector<std::string> found;
  // The line end can be longer than one character, so the loop steps on by its size. Text after
  // the last line end is not looked at.
  std::string end = hostLines("\n");
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t next = r.out.find(end, at);
    if (next == std::string::npos) break;
    std::string line = r.out.substr(at, next - at);
    // Other output, which doesn't begin with "disk ", is left out of the comparison.
    if (line.compare(0, 5, "disk ") == 0) found.push_back(line);
    at = next + end.size();
  }
  // Cuts the surplus off but adds nothing: with one line expected and three found, the first is
  // compared; with none found, the comparison still fails.
  if (k.moreFollow && found.size() > k.lines.size()) found.resize(k.lines.size());
  EXPECT_EQ(found, k.lines) << r.out;
  EXPECT_TRUE(cwd.files().empty());
}

// The counts follow from the links. With SUB's entry turned away, 101, 102 and 103 are lost, hence
// 3; with DOCS's entry at 999, 100 is lost too, hence 4. Linking 3 to 100 makes TOP.TXT's chain 2,
// 3, 100. Cluster 110 belongs to nothing in the tree, so a link to it from 100 reaches a free
// cluster.
INSTANTIATE_TEST_SUITE_P(
    Trees, DirectoryDamage,
    ::testing::Values(
        TreeCase{"intact", nullptr, {}},
        TreeCase{"points_at_the_directory_holding_it",
                 [](Fat12Volume& v, int, int sub, int) {
                   setFirstCluster(v.entryIn(kDocs, sub), kDocs);
                 },
                 {"disk 1: 3 clusters are marked in use, but no file or directory reaches them "
                  "(the first is cluster 101)",
                  "disk 1 DOCS/SUB: cluster 100 is also used by DOCS"}},
        TreeCase{
            "points_at_the_root",
            [](Fat12Volume& v, int, int sub, int) { setFirstCluster(v.entryIn(kDocs, sub), 0); },
            {"disk 1: 3 clusters are marked in use, but no file or directory reaches them (the "
             "first is cluster 101)",
             "disk 1 DOCS/SUB: is not entered: its first cluster, 0, is the root "
             "directory's"}},
        TreeCase{"two_directories_on_one_cluster",
                 [](Fat12Volume& v, int, int, int) {
                   // Attribute 0x10 marks a directory. DOCS comes earlier in the root, so it
                   // counts as the first user of cluster 100 and the fault is reported against
                   // OTHER.
                   EntryLayout other;
                   other.name = "OTHER";
                   other.attributes = 0x10;
                   other.firstCluster = kDocs;
                   v.addEntry(other);
                 },
                 {"disk 1 OTHER: cluster 100 is also used by DOCS"}},
        TreeCase{"circular_directory_chain",
                 [](Fat12Volume& v, int, int, int) {
                   // Both links are needed for the circle: 100 leads to 110 and 110 back to 100,
                   // so two clusters are counted before the repeat.
                   v.setFat(kDocs, 110);
                   v.setFat(110, kDocs);
                 },
                 {"disk 1 DOCS: directory chain ends after 2 clusters without an end mark "
                  "(cluster 110 leads back to cluster 100)"}},
        TreeCase{"chain_reaches_a_free_cluster",
                 [](Fat12Volume& v, int, int, int) { v.setFat(kDocs, 110); },
                 {"disk 1 DOCS: directory chain ends after 2 clusters without an end mark "
                  "(cluster 110 is marked free)"}},
        TreeCase{"first_cluster_free",
                 [](Fat12Volume& v, int, int, int) { v.setFat(kDocs, 0); },
                 {"disk 1 DOCS: directory chain ends after 1 cluster without an end mark "
                  "(cluster 100 is marked free)"}},
        TreeCase{"first_cluster_999",
                 [](Fat12Volume& v, int docs, int, int) { setFirstCluster(v.entry(docs), 999); },
                 {"disk 1: 4 clusters are marked in use, but no file or directory reaches them "
                  "(the first is cluster 100)",
                  "disk 1 DOCS: is not entered: its first cluster, 999, lies outside the data "
                  "area"}},
        TreeCase{"file_shares_the_directory's_cluster",
                 [](Fat12Volume& v, int, int, int) { v.setFat(3, kDocs); },
                 {"disk 1 TOP.TXT: chain has 3 clusters where the size needs 2",
                  "disk 1 DOCS: cluster 100 is also used by TOP.TXT"}},
        TreeCase{"directory_chain_runs_into_a_file",
                 [](Fat12Volume& v, int, int, int) { v.setFat(kDocs, 2); },
                 {"disk 1 DOCS: cluster 2 is also used by TOP.TXT"},
                 true},
        TreeCase{"table_value_1",
                 [](Fat12Volume& v, int, int, int) { v.setFat(kDocs, 1); },
                 {"disk 1 DOCS: directory chain ends after 1 cluster without an end mark "
                  "(cluster 100 holds the reserved value 0x001)"}},
        TreeCase{"table_value_500",
                 [](Fat12Volume& v, int, int, int) { v.setFat(kDocs, 500); },
                 {"disk 1 DOCS: directory chain ends after 1 cluster without an end mark "
                  "(cluster 100 leads to cluster 500, outside the data area)"}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) {
      // GoogleTest takes letters, digits and underscores in a test name, so the apostrophe in
      // "file_shares_the_directory's_cluster" has to be replaced. The names must also differ from
      // one another.
      std::string name = info.param.what;
      for (char& c : name) {
        if (c == '\'') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace testing
}  // namespace dimcut
