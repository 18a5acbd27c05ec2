// What fsck.fat -n finds in a directory tree, dimcut -t -r finds too, on
// every layout: two live entries of one name in one directory (files,
// directories, in the root and in a subdirectory), clusters in use that no
// entry reaches, "." and ".." entries that name the wrong clusters or are
// not there, a directory entry that states a size, and a control byte in
// a short name. Each volume is made by mkfs.fat and filled by mtools, then
// damaged in place; fsck.fat must judge it damaged and name the fault, and
// dimcut must give the fault line with status 2. The intact volume gives
// neither, with -r or without.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"
#include "tests/support/FatTools.h"

namespace dimcut {
namespace testing {
namespace {

struct Layout {
  const char* name;
  FatFormat format;
  bool block;  // the disk keeps its parameter block; without it, the media byte tells
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// The volume's directories as mtools left them: where each entry lies.
struct Tree {
  int subCluster = 0;  // SUB's first cluster
};

uint8_t* findEntry(uint8_t* entries, int count, const char* name11) {
  for (int i = 0; i < count; ++i) {
    uint8_t* e = entries + 32 * i;
    if (std::memcmp(e, name11, 11) == 0) return e;
  }
  return nullptr;
}

uint8_t* rootEntry(Fat12Volume& v, const char* name11) {
  return findEntry(v.entry(0), v.format().rootEntries, name11);
}

uint8_t* subEntry(Fat12Volume& v, const Tree& t, const char* name11) {
  return findEntry(v.cluster(t.subCluster), v.format().clusterBytes() / 32, name11);
}

unsigned firstCluster(const uint8_t* e) { return e[26] | (e[27] << 8); }
void setFirstCluster(uint8_t* e, unsigned cluster) {
  e[26] = static_cast<uint8_t>(cluster);
  e[27] = static_cast<uint8_t>(cluster >> 8);
}

struct Damage {
  const char* what;
  // Damages the volume; returns the fault line dimcut gives.
  std::function<std::string(Fat12Volume&, const Tree&)> apply;
  const char* fsckSays;
};

class FsckAgreement : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::string missing = tools_.missing();
    if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
  }

  // A.TXT and B.TXT in the root, SUB holding IN.TXT and IN2.TXT, OTHER an
  // empty directory.
  bool makeVolume(Bytes* raw, Tree* tree) {
    const FatFormat& f = GetParam().format;
    std::string image = work_.file("volume.img");
    tools_.setClock(1136214245);
    if (!tools_.format(image, f)) return false;
    int cluster = f.clusterBytes();
    source_.write("A.TXT", patternBytes(static_cast<std::size_t>(2 * cluster + 5), 1));
    source_.write("B.TXT", patternBytes(100, 2));
    source_.write("IN.TXT", patternBytes(static_cast<std::size_t>(cluster + 1), 3));
    source_.write("IN2.TXT", patternBytes(7, 4));
    if (!tools_.mtools("mcopy", image, {source_.file("A.TXT"), source_.file("B.TXT"), "::"}) ||
        !tools_.mtools("mmd", image, {"::SUB", "::OTHER"}) ||
        !tools_.mtools("mcopy", image,
                       {source_.file("IN.TXT"), source_.file("IN2.TXT"), "::SUB"})) {
      return false;
    }
    *raw = readFile(image);
    Fat12Volume v(*raw, f);
    const uint8_t* sub = rootEntry(v, "SUB        ");
    if (sub == nullptr) return false;
    tree->subCluster = static_cast<int>(firstCluster(sub));
    return true;
  }

  // The fault lines of `dimcut -t -r` on the volume `raw`, and its status.
  RunResult test(Bytes raw, bool recursive = true) {
    if (!GetParam().block) std::memset(raw.data(), 0, 62);
    work_.write("image.d88", buildImage({wrapVolume(raw, GetParam().format, "FSCK")}));
    if (!recursive) return runDimcut({"-t", work_.file("image.d88")}, work_.path());
    return runDimcut({"-t", "-r", work_.file("image.d88")}, work_.path());
  }

  FatTools tools_;
  ScratchDir work_;
  ScratchDir source_;
};

TEST_P(FsckAgreement, FindsWhatFsckFinds) {
  Bytes raw;
  Tree tree;
  ASSERT_TRUE(makeVolume(&raw, &tree)) << tools_.command() << "\n" << tools_.output();
  ASSERT_TRUE(writeBytes(work_.file("intact.img"), raw));
  ASSERT_TRUE(tools_.check(work_.file("intact.img"))) << tools_.output();
  RunResult intact = test(raw);
  EXPECT_EQ(intact.status, 0) << intact.out;
  // Without -r the subdirectories' files are reached all the same.
  RunResult rootOnly = test(raw, false);
  EXPECT_EQ(rootOnly.status, 0) << rootOnly.out;

  const Damage damages[] = {
      {"two files of one name in the root",
       [](Fat12Volume& v, const Tree&) {
         std::memcpy(rootEntry(v, "B       TXT"), "A       TXT", 11);
         return std::string("disk 1 A.TXT: an earlier entry of its directory has the same name");
       },
       "Duplicate directory entry"},
      {"two directories of one name",
       [](Fat12Volume& v, const Tree&) {
         std::memcpy(rootEntry(v, "OTHER      "), "SUB        ", 11);
         return std::string("disk 1 SUB: an earlier entry of its directory has the same name");
       },
       "Duplicate directory entry"},
      {"two files of one name in a subdirectory",
       [](Fat12Volume& v, const Tree& t) {
         std::memcpy(subEntry(v, t, "IN2     TXT"), "IN      TXT", 11);
         return std::string(
             "disk 1 SUB/IN.TXT: an earlier entry of its directory has the same name");
       },
       "Duplicate directory entry"},
      {"a cluster in use that no entry reaches",
       [](Fat12Volume& v, const Tree&) {
         int last = v.format().lastCluster();
         v.setFat(last, 0xFFF);
         return "disk 1: cluster " + std::to_string(last) +
                " is marked in use, but no file or directory reaches it";
       },
       "unused cluster"},
      {"a deleted directory's clusters still in use",
       [](Fat12Volume& v, const Tree& t) {
         rootEntry(v, "SUB        ")[0] = 0xE5;
         return "disk 1: 4 clusters are marked in use, but no file or directory reaches them "
                "(the first is cluster " +
                std::to_string(t.subCluster) + ")";
       },
       "unused cluster"},
      {"a \".\" entry naming another cluster",
       [](Fat12Volume& v, const Tree& t) {
         setFirstCluster(subEntry(v, t, ".          "), 0);
         return "disk 1 SUB: its \".\" entry names cluster 0, not its own cluster " +
                std::to_string(t.subCluster);
       },
       "Invalid '.' entry"},
      {"a \"..\" entry naming another cluster",
       [](Fat12Volume& v, const Tree& t) {
         setFirstCluster(subEntry(v, t, "..         "), static_cast<unsigned>(t.subCluster));
         return "disk 1 SUB: its \"..\" entry names cluster " + std::to_string(t.subCluster) +
                ", not cluster 0 of the directory holding it";
       },
       "Invalid '..' entry"},
      {"a \".\" entry not there",
       [](Fat12Volume& v, const Tree& t) {
         std::memcpy(subEntry(v, t, ".          "), "X          ", 11);
         return std::string("disk 1 SUB: its \".\" entry is missing");
       },
       "'.'"},
      {"a directory with a size",
       [](Fat12Volume& v, const Tree&) {
         rootEntry(v, "SUB        ")[28] = 0x10;
         return std::string("disk 1 SUB: a directory with the size 16 where it must be 0");
       },
       "Directory has non-zero size"},
      {"a control byte in a name",
       [](Fat12Volume& v, const Tree&) {
         rootEntry(v, "B       TXT")[1] = 0x1F;
         return std::string(": its name holds the control byte 0x1F");
       },
       "Bad short file name"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Fat12Volume v(raw, GetParam().format);
    std::string line = d.apply(v, tree);
    ASSERT_TRUE(writeBytes(work_.file("damaged.img"), v.raw()));
    EXPECT_FALSE(tools_.check(work_.file("damaged.img"))) << "fsck.fat finds nothing";
    EXPECT_NE(tools_.output().find(d.fsckSays), std::string::npos) << tools_.output();
    RunResult r = test(v.raw());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(hostLines(line + "\n")), std::string::npos) << line << "\n" << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FsckAgreement,
    ::testing::Values(Layout{"fixed", FatFormat::fixedLayout(), true},
                      Layout{"twoHD", FatFormat::twoHD(), true},
                      Layout{"twoDD720", FatFormat::twoDD720(), true},
                      Layout{"highDensity1440", FatFormat::highDensity1440(), true},
                      Layout{"doubleSided320", FatFormat::doubleSided320(), false},
                      Layout{"doubleSided360", FatFormat::doubleSided360(), false}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing
}  // namespace dimcut
