// The main of every GoogleTest binary of the project: GoogleTest's own, plus
// a record of each test that skipped and why, appended to the file that
// DIMCUT_SKIP_LOG names (one line a test: "skipped", a tab, the reason).
// ctest's closing summary counts those lines; its own log is not complete
// yet when that summary runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class SkipRecorder : public ::testing::EmptyTestEventListener {
 public:
  explicit SkipRecorder(const char* path) : path_(path) {}

  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult* result = info.result();
    if (result == nullptr || !result->Skipped()) return;
    std::string reason = "no reason given";
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.skipped() && part.message() != nullptr && *part.message() != '\0') {
        reason = part.message();
        break;
      }
    }
    for (char& ch : reason) {
      if (ch == '\n' || ch == '\t') ch = ' ';
    }
    // One write of one short line: runs in parallel append whole lines.
    std::FILE* log = std::fopen(path_.c_str(), "a");
    if (log == nullptr) return;
    std::fprintf(log, "skipped\t%s\n", reason.c_str());
    std::fclose(log);
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* path = std::getenv("DIMCUT_SKIP_LOG");
  if (path != nullptr && *path != '\0') {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipRecorder(path));
  }
  return RUN_ALL_TESTS();
}
