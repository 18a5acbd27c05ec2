// Runs the built dimcut as a separate process in a directory of its own and
// captures what it leaves: standard output, standard error, exit status and
// the files in that directory.
#ifndef DIMCUT_TESTS_SUPPORT_CLIRUNNER_H_
#define DIMCUT_TESTS_SUPPORT_CLIRUNNER_H_

#include <map>
#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"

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
  // Everything below the directory, by its path from there ("01/A.TXT");
  // a folder as its path and '/', with no contents.
  std::map<std::string, Bytes> tree() const;

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;    // the exit status, or 128 + the signal that ended the run, as shells give it
  bool hung = false;  // killed after RunOptions::timeoutSeconds
  std::string out;
  std::string err;
};

// Where one of dimcut's standard streams leads.
enum class StreamSetup {
  kCaptured,    // a pipe read by the runner (stdin: fed with RunOptions::input)
  kNull,        // the null device
  kClosed,      // no descriptor at all
  kBrokenPipe,  // a pipe whose reading end is already closed
  // stdout: the file RunOptions::outputFile, created or emptied; stdin: the
  // file RunOptions::inputFile, already read up to RunOptions::inputOffset
  kFile,
};

// The surroundings of a run. Every signal starts at its default
// disposition, unblocked, whatever the test process has set.
struct RunOptions {
  StreamSetup input = StreamSetup::kNull;
  StreamSetup output = StreamSetup::kCaptured;
  StreamSetup error = StreamSetup::kCaptured;
  Bytes inputBytes;        // what a captured standard input delivers
  std::string outputFile;  // for StreamSetup::kFile
  std::string inputFile;   // for StreamSetup::kFile on standard input
  long inputOffset = 0;    // where that file stands when dimcut starts
  // Put before the dimcut command, e.g. strace with its options.
  std::vector<std::string> wrapper;
  // A file-size limit (RLIMIT_FSIZE) in bytes; 0 for none.
  unsigned long long fileSizeLimit = 0;
  // Starts dimcut with SIGXFSZ ignored, so that a file-size limit acts like
  // a full disk for a program that cannot ignore it itself (a Windows build
  // under Wine).
  bool fileSizeSignalIgnored = false;
  // A run still going after this long is killed and reported as hanging.
  int timeoutSeconds = 120;
  // NAME=VALUE strings put before the test's own environment, so that they
  // win over it.
  std::vector<std::string> environment;
};

// Runs dimcut with `args` (program name not included) in directory `cwd`.
RunResult runDimcut(const std::vector<std::string>& args, const std::string& cwd,
                    const RunOptions& options = RunOptions{});

// The surroundings of a run on a pseudo-terminal.
struct TerminalOptions {
  // NAME=VALUE strings (such as a locale) added before the test's own
  // environment.
  std::vector<std::string> environment;
  // Put before the dimcut command, e.g. strace with its options.
  std::vector<std::string> wrapper;
  // Typed on the terminal ("\x03" for Ctrl-C) as soon as the file
  // `typeWhenFile` holds `typeWhenText` (such as strace's log once it holds
  // a call back); not typed where `typed` is empty.
  std::string typed;
  std::string typeWhenFile;
  std::string typeWhenText;
  // A run still going after this long is killed with everything it
  // started on the terminal, and reported as hanging.
  int timeoutSeconds = 120;
};

// Runs dimcut with `args` in directory `cwd` on a pseudo-terminal, which
// takes its standard input, output and error. `out` receives what the
// terminal was sent, with its "\r\n" line ends.
RunResult runInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const TerminalOptions& options);
RunResult runInTerminal(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& environment);

// What a terminal shows after receiving `sent` (UTF-8, with the cursor
// movements and erasures a console host sends): its lines joined by "\n",
// each without trailing blanks, and no empty lines at the end. A character
// of the East Asian wide ranges takes two columns; a byte that is no UTF-8
// takes one.
std::string terminalScreen(const std::string& sent);

// True when dimcut runs as a program of this host, with no wrapper such as
// Wine or an emulator in DIMCUT_TEST_COMMAND: only then do the tools that
// trace or inject faults into its system calls see dimcut's own calls.
bool testingNativeProcess();

// True when the dimcut under test is the one built beside the tests (no
// DIMCUT_TEST_COMMAND): only then do its system calls, and the C library's
// files it loads, look as they do for the test process itself.
bool testingThisBuild();

// The path of `tool` found on PATH; empty where it is missing.
std::string findTool(const std::string& tool);

// Runs dimcut with `args` in `cwd` under strace (the path `strace`) and
// tells which call to `syscall` is the `nth` one (from 1) on a descriptor
// that leads to a path holding `name`: its place among all calls to
// `syscall`, counted from 1 as strace's `when=` counts them; 0 where there
// is none. A run with the same setup then meets that call at that place.
int callOnFile(const std::string& strace, const std::vector<std::string>& args,
               const std::string& cwd, const std::string& syscall, const std::string& name,
               int nth = 1);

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
