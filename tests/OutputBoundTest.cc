// A disk's files never add up to more than 16 times its data area, however
// many entries point at the same clusters: in the root directory or in a
// subdirectory, on every layout, written as files or sent with -p, one
// image or many. Reaching the bound gives one message for the disk, the
// rest of its files are not written, the run ends with status 1, and the
// next disk is written as usual. An intact volume never comes near it
// (ReferenceTest, LayoutReferenceTest and TreeReferenceTest run unchanged).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

const char kBoundWords[] = "16 times its data area";

struct BoundCase {
  const char* what;
  FatFormat (*format)();
  bool inSubdirectory;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.what; }

// How often `part` occurs in `text`.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The hostile disk first, then an intact one holding NEXT.TXT.
Bytes boundImage(const BoundCase& c, int count) {
  Fat12Volume next;
  next.addFile("NEXT", "TXT", toBytes("next"));
  return buildImage({repeatingFileDisk(c.format(), c.inSubdirectory, count), next.toDisk()});
}

class OutputBound : public ::testing::TestWithParam<BoundCase> {};

// Twenty entries of the whole data area each: sixteen fit.
TEST_P(OutputBound, HoldsForFilesAndForTheStream) {
  const BoundCase& c = GetParam();
  const int fileBytes = dataAreaFileBytes(c.format());
  ScratchDir input;
  input.write("image.d88", boundImage(c, 20));
  std::vector<std::string> recursion;
  if (c.inSubdirectory) recursion.push_back("-r");

  // Written as files: the one-argument form for the root, -r for a
  // subdirectory.
  ScratchDir cwd;
  std::vector<std::string> args = recursion;
  args.push_back(input.file("image.d88"));
  RunResult r = runDimcut(args, cwd.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(occurrences(r.err, kBoundWords), 1) << r.err;
  EXPECT_EQ(r.err.rfind("dimcut: disk 1: ", 0), 0u) << r.err;
  std::map<std::string, Bytes> tree = cwd.tree();
  int whole = 0;
  for (const auto& file : tree) whole += file.second.size() == static_cast<std::size_t>(fileBytes);
  EXPECT_EQ(whole, 16);
  EXPECT_EQ(tree["NEXT.TXT"], toBytes("next"));
  // Every entry is still listed, as a listing alone lists it.
  std::vector<std::string> listed = {"-l"};
  listed.insert(listed.end(), args.begin(), args.end());
  RunResult l = runDimcut(listed, cwd.path());
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(r.out, l.out);
  EXPECT_EQ(occurrences(r.out, "F19.BIN"), 1) << r.out;
  if (!c.inSubdirectory) {
    // The files left out are the last four.
    EXPECT_EQ(tree.count("F15.BIN"), 1u);
    EXPECT_EQ(tree.count("F16.BIN"), 0u);
  }

  // Sent with -p: sixteen files' bytes, then the next disk's file.
  std::vector<std::string> streamed = {"-p"};
  streamed.insert(streamed.end(), recursion.begin(), recursion.end());
  streamed.push_back(input.file("image.d88"));
  ScratchDir quiet;
  RunResult p = runDimcut(streamed, quiet.path());
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(occurrences(p.err, kBoundWords), 1) << p.err;
  EXPECT_EQ(p.out.size(), 16u * static_cast<std::size_t>(fileBytes) + 4);
  EXPECT_EQ(p.out.substr(p.out.size() - 4), "next");
  EXPECT_TRUE(quiet.tree().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, OutputBound,
    ::testing::Values(BoundCase{"FixedRoot", FatFormat::fixedLayout, false},
                      BoundCase{"FixedSubdirectory", FatFormat::fixedLayout, true},
                      BoundCase{"TwoHDRoot", FatFormat::twoHD, false},
                      BoundCase{"TwoHDSubdirectory", FatFormat::twoHD, true},
                      BoundCase{"TwoDD720Root", FatFormat::twoDD720, false},
                      BoundCase{"TwoDD720Subdirectory", FatFormat::twoDD720, true},
                      BoundCase{"HighDensity1440Root", FatFormat::highDensity1440, false},
                      BoundCase{"HighDensity1440Subdirectory", FatFormat::highDensity1440, true},
                      BoundCase{"DoubleSided320Root", FatFormat::doubleSided320, false},
                      BoundCase{"DoubleSided360Subdirectory", FatFormat::doubleSided360, true}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.what); });

// With -D each disk keeps its own bound, and a disk whose files reach it
// exactly is written whole; with --images the message names the image,
// and the next image is written.
TEST(OutputBoundAcrossDisks, HoldsPerDiskInDiskFoldersAndAmongImages) {
  const FatFormat format = FatFormat::doubleSided320();
  const std::size_t fileBytes = static_cast<std::size_t>(dataAreaFileBytes(format));
  Fat12Volume next;
  next.addFile("NEXT", "TXT", toBytes("next"));
  ScratchDir input;
  input.write("a.d88", buildImage({repeatingFileDisk(format, false, 18),
                                   repeatingFileDisk(format, true, 16), next.toDisk()}));
  input.write("b.d88", buildImageOfNamedDisks({"AFTER"}));

  ScratchDir folders;
  RunResult d = runDimcut({"-D", "-r", input.file("a.d88")}, folders.path());
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(occurrences(d.err, kBoundWords), 1) << d.err;
  std::map<std::string, int> whole;
  for (const auto& file : folders.tree()) {
    if (file.second.size() == fileBytes) ++whole[file.first.substr(0, 3)];
  }
  EXPECT_EQ(whole["01/"], 16);
  EXPECT_EQ(whole["02/"], 16);
  EXPECT_EQ(folders.tree()["03/NEXT.TXT"], toBytes("next"));

  ScratchDir many;
  RunResult m = runDimcut({"--images", input.file("a.d88"), input.file("b.d88")}, many.path());
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(occurrences(m.err, kBoundWords), 1) << m.err;
  EXPECT_EQ(m.err.rfind("dimcut: " + input.file("a.d88") + ": disk 1: ", 0), 0u) << m.err;
  std::map<std::string, Bytes> files = many.files();
  EXPECT_EQ(files["NEXT.TXT"], toBytes("next"));
  EXPECT_EQ(files["AFTER.TXT"], toBytes("AFTER"));
  EXPECT_EQ(files.count("F16.BIN"), 0u);
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
