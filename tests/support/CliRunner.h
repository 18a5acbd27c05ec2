// Runs the built dimcut as a separate process in a directory of its own and
// captures what it leaves: standard output, standard error, exit status and
// the files in that directory.
#ifndef DIMCUT_TESTS_SUPPORT_CLIRUNNER_H_
#define DIMCUT_TESTS_SUPPORT_CLIRUNNER_H_

#include <map>
#include <string>
#include <vector>

#include "tests/support/ImageBuilder.h"

namespace dimcut {
namespace testing {

// A fresh temporary directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const Bytes& bytes) const;
  // The regular files and links in the directory, by name, with contents
  // (a link's contents are its target's name).
  std::map<std::string, Bytes> files() const;

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs dimcut with `args` (program name not included) in directory `cwd`.
RunResult runDimcut(const std::vector<std::string>& args, const std::string& cwd);

// Writes `image` as "image.d88" into a directory of its own and runs dimcut
// on it in `cwd`, which the test may have prepared.
RunResult runOnImage(const Bytes& image, const ScratchDir& cwd);

// Writes `image` as "image.d88" into a new directory, runs dimcut on it
// from an output directory of its own and returns the result; `out` lists
// what is left in the output directory.
struct ExtractRun {
  RunResult run;
  std::map<std::string, Bytes> files;
};
ExtractRun extractImage(const Bytes& image);

// The messages dimcut writes on standard error, as "\n"-terminated bytes
// (code page 932 for the Japanese ones).
extern const std::string kUsageText;
extern const std::string kOpenFailureText;
extern const std::string kWriteFailureText;

// Sets TZ for this process and the processes it starts, and puts the old
// value back at the end of the scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool hadZone_;
  std::string oldZone_;
};

// The line end dimcut's host writes for "\n" on its standard streams.
std::string hostLines(const std::string& text);

// True when the dimcut under test is a Windows build (DIMCUT_TEST_HOST set
// to "windows", as when it runs under Wine): its file names follow the
// Windows rules instead of the POSIX ones.
bool testingWindowsHost();

Bytes toBytes(const std::string& s);

// The whole contents of the file at `path`; empty where it cannot be read.
Bytes readFile(const std::string& path);

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTS_SUPPORT_CLIRUNNER_H_
