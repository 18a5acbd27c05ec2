// The command against the shared table of names: every case that an entry
// can hold, each on a disk of its own, extracted into disk folders. The
// files must carry the table's file names for the host under test (POSIX,
// or Windows under Wine), the listing the names' own bytes, and the JSON
// listing their display form.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/CliRunner.h"
#include "tests/support/JsonLines.h"
#include "tests/support/NameTable.h"

namespace dimcut {
namespace testing {
namespace {

std::string diskFolder(int disk) {
  char name[8];
  std::snprintf(name, sizeof name, "%02d/", disk);
  return name;
}

class NameTable : public ::testing::Test {
 protected:
  void SetUp() override {
    cases_ = readNameTable();
    ASSERT_GT(cases_.size(), 30u) << "the name table could not be read";
    input_.write("names.d88", nameTableImage(cases_, &disks_));
  }

  std::vector<NameCase> cases_;
  std::vector<int> disks_;
  ScratchDir input_;
};

TEST_F(NameTable, FilesGetTheHostsNames) {
  ScratchDir cwd;
  RunResult r = runDimcut({"-D", input_.file("names.d88")}, cwd.path());
  std::map<std::string, Bytes> tree = cwd.tree();
  bool anyWithoutFile = false;
  for (std::size_t i = 0; i < cases_.size(); ++i) {
    const NameCase& k = cases_[i];
    if (disks_[i] == 0) continue;
    SCOPED_TRACE(k.what);
    const std::string& expected = testingWindowsHost() ? k.windows : k.posix;
    std::string folder = diskFolder(disks_[i]);
    // The disk's folder holds the one file under its name, or nothing.
    std::vector<std::string> found;
    for (const auto& file : tree) {
      if (file.first.compare(0, folder.size(), folder) == 0 && file.first != folder) {
        found.push_back(file.first.substr(folder.size()));
      }
    }
    if (expected.empty()) {
      anyWithoutFile = true;
      EXPECT_TRUE(found.empty()) << found.front();
    } else {
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], expected);
      EXPECT_EQ(tree[folder + expected], Bytes(k.what.begin(), k.what.end()));
    }
  }
  EXPECT_EQ(r.status, anyWithoutFile ? 1 : 0);
}

TEST_F(NameTable, ListingKeepsTheBytesAndJsonShowsTheDisplayForm) {
  ScratchDir cwd;
  RunResult plain = runDimcut({"-l", input_.file("names.d88")}, cwd.path());
  RunResult json = runDimcut({"-l", "--json", input_.file("names.d88")}, cwd.path());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(json.status, 0);
  std::istringstream lines(plain.out);
  std::map<int, std::string> listed, shown;
  std::string line;
  int disk = 0;
  while (std::getline(lines, line)) listed[++disk] = line;
  for (nlohmann::json object : jsonLines(json.out)) {
    if (object["type"] == "entry") shown[object["disk"].get<int>()] = object["name"];
  }
  for (std::size_t i = 0; i < cases_.size(); ++i) {
    const NameCase& k = cases_[i];
    if (disks_[i] == 0) continue;
    SCOPED_TRACE(k.what);
    EXPECT_EQ(listed[disks_[i]].substr(0, k.bytes.size()), k.bytes);
    EXPECT_EQ(shown[disks_[i]], k.shown);
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
