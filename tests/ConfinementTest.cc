// The confinement a run enters, tried from the inside: each case runs in a
// child process of its own that confines itself to a scratch folder and
// then attempts one thing, so the test process itself stays free. What a
// file extractor does in its folder must still work; everything else must
// fail with the error the kernel gives for a refusal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/Confinement.h"
#include "image/DiskImage.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// The feature of the confinement a refusal comes from.
enum class Needs { kNothing, kFiles, kSyscalls, kScopesOrSyscalls };

struct ConfinedCase {
  const char* what;
  Needs needs;
  int expectedErrno;  // 0: allowed
  // Runs in the confined child, with the scratch folder "in" as its working
  // directory; returns 0 or the errno of the failure.
  int (*attempt)();
};

void PrintTo(const ConfinedCase& c, std::ostream* os) { *os << c.what; }

int result(bool ok) { return ok ? 0 : errno; }

int openAndWrite(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = result(write(fd, "x", 1) == 1);
  close(fd);
  return error;
}

const ConfinedCase kCases[] = {
    {"CreateInside", Needs::kNothing, 0,
     [] { return openAndWrite("new.txt", O_WRONLY | O_CREAT | O_EXCL); }},
    {"WriteInside", Needs::kNothing, 0, [] { return openAndWrite("old.txt", O_WRONLY); }},
    {"TruncateInside", Needs::kNothing, 0,
     [] { return openAndWrite("old.txt", O_WRONLY | O_TRUNC); }},
    {"ReplaceInside", Needs::kNothing, 0,
     [] {
       int error = openAndWrite(".old.txt.new", O_WRONLY | O_CREAT | O_EXCL);
       return error != 0 ? error : result(rename(".old.txt.new", "old.txt") == 0);
     }},
    {"DateInside", Needs::kNothing, 0,
     [] {
       struct timespec times[2] = {{86400, 0}, {86400, 0}};
       return result(utimensat(AT_FDCWD, "old.txt", times, 0) == 0);
     }},
    {"RemoveInside", Needs::kNothing, 0, [] { return result(unlink("old.txt") == 0); }},
    {"MakeFolderInside", Needs::kNothing, 0,
     [] {
       if (mkdir("sub", 0755) != 0) return errno;
       int folder = open("sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
       if (folder < 0) return errno;
       int fd = openat(folder, "f.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
       int error = result(fd >= 0);
       if (fd >= 0) close(fd);
       close(folder);
       return error;
     }},
    {"StartThread", Needs::kNothing, 0,
     [] {
       std::thread thread([] {});
       thread.join();
       return 0;
     }},
    {"WriteOutside", Needs::kFiles, EACCES,
     [] { return openAndWrite("../outside.txt", O_WRONLY); }},
    {"CreateOutside", Needs::kFiles, EACCES,
     [] { return openAndWrite("../new.txt", O_WRONLY | O_CREAT | O_EXCL); }},
    {"FollowLinkOutside", Needs::kFiles, EACCES, [] { return openAndWrite("link.txt", O_WRONLY); }},
    {"ReadPasswd", Needs::kFiles, EACCES,
     [] {
       int fd = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
       if (fd >= 0) close(fd);
       return result(fd >= 0);
     }},
    {"MakeLinkInside", Needs::kFiles, EACCES,
     [] { return result(symlink("/etc/passwd", "passwd") == 0); }},
    {"ExecTrue", Needs::kSyscalls, EPERM,
     [] {
       char* const argv[] = {const_cast<char*>("true"), nullptr};
       execve("/bin/true", argv, environ);
       return errno;
     }},
    {"Fork", Needs::kSyscalls, EPERM,
     [] {
       pid_t pid = fork();
       if (pid == 0) _exit(0);
       if (pid > 0) waitpid(pid, nullptr, 0);
       return result(pid >= 0);
     }},
    {"TcpSocket", Needs::kSyscalls, EPERM,
     [] {
       int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
       if (fd >= 0) close(fd);
       return result(fd >= 0);
     }},
    {"UnixSocket", Needs::kSyscalls, EPERM,
     [] {
       int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
       if (fd >= 0) close(fd);
       return result(fd >= 0);
     }},
    {"SignalOutside", Needs::kScopesOrSyscalls, EPERM,
     [] { return result(kill(getppid(), 0) == 0); }},
    {"SignalItself", Needs::kNothing, 0, [] { return result(kill(getpid(), 0) == 0); }},
};

struct ChildReport {
  Confinement confinement;
  int error;
};

// What `on` lacks of the part of the confinement that `needs` names, as a
// reason to skip; empty where it holds that part.
std::string missingPart(const Confinement& on, Needs needs) {
  switch (needs) {
    case Needs::kNothing:
      return "";
    case Needs::kFiles:
      return on.files
                 ? ""
                 : "the kernel offers no Landlock (ABI " + std::to_string(on.landlockAbi) + ")";
    case Needs::kSyscalls:
      return on.syscalls ? ""
                         : "no system call filter: the kernel lacks seccomp or this build "
                           "lacks libseccomp";
    case Needs::kScopesOrSyscalls:
      return on.scopes || on.syscalls
                 ? ""
                 : "the kernel's Landlock (ABI " + std::to_string(on.landlockAbi) +
                       ") does not scope signals (ABI 6), and there is no system call filter";
  }
  return "unknown need";
}

// Confines a child process to `folder` and makes the attempt there, where
// the confinement holds what the attempt `needs`: unconfined, an attempt
// such as execve would leave the child no way to report.
ChildReport runConfined(const std::string& folder, Needs needs, int (*attempt)()) {
  ChildReport report{};
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return report;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    ChildReport child{};
    if (chdir(folder.c_str()) == 0) {
      child.confinement = confineProcess(".");
      child.error = missingPart(child.confinement, needs).empty() ? attempt() : 0;
    } else {
      child.error = -1;
    }
    ssize_t written = write(channel[1], &child, sizeof child);
    _exit(written == static_cast<ssize_t>(sizeof child) ? 0 : 1);
  }
  close(channel[1]);
  ssize_t got = pid > 0 ? read(channel[0], &report, sizeof report) : -1;
  close(channel[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  EXPECT_EQ(got, static_cast<ssize_t>(sizeof report)) << "the child reported nothing";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return report;
}

class Confined : public ::testing::TestWithParam<ConfinedCase> {
 protected:
  // The scratch folder: "in", the folder the child is confined to, with a
  // file and a link to a file outside it.
  void SetUp() override {
    in_ = scratch_.file("in");
    ASSERT_EQ(mkdir(in_.c_str(), 0755), 0);
    ASSERT_TRUE(writeBytes(scratch_.file("outside.txt"), Bytes{'o'}));
    ASSERT_TRUE(writeBytes(in_ + "/old.txt", Bytes{'o'}));
    ASSERT_EQ(symlink("../outside.txt", (in_ + "/link.txt").c_str()), 0);
  }

  ScratchDir scratch_;
  std::string in_;
};

TEST_P(Confined, AllowsOnlyTheFolderItWritesTo) {
  const ConfinedCase& c = GetParam();
  if (!confinementBuiltIn()) GTEST_SKIP() << "this build does not confine itself";
  ChildReport report = runConfined(in_, c.needs, c.attempt);
  const std::string missing = missingPart(report.confinement, c.needs);
  if (!missing.empty()) GTEST_SKIP() << missing;
  EXPECT_EQ(report.error, c.expectedErrno)
      << "got " << (report.error > 0 ? std::strerror(report.error) : "no error") << ", expected "
      << (c.expectedErrno ? std::strerror(c.expectedErrno) : "no error");
}

INSTANTIATE_TEST_SUITE_P(Attempts, Confined, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfinedCase>& info) {
                           return std::string(info.param.what);
                         });

// The lines of `text`.
std::vector<std::string> linesOf(const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : text) {
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// dimcut itself confines its run after it has opened the image and read its
// disk headers, and before it reads the first sector of the first disk: in
// its system calls as strace sees them, the Landlock domain and the seccomp
// filter come between the reads of the headers and the first read of
// anything else from the image.
TEST(ConfinedRun, IsConfinedBeforeTheFirstDiskIsRead) {
  if (!testingNativeProcess()) GTEST_SKIP() << "dimcut runs under a wrapper strace cannot see into";
  std::string strace = findTool("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
  if (!confinementBuiltIn()) GTEST_SKIP() << "this build does not confine itself";
  ScratchDir probe;
  Confinement offered = runConfined(probe.path(), Needs::kNothing, [] { return 0; }).confinement;
  if (!offered.files && !offered.syscalls) GTEST_SKIP() << "the kernel offers no confinement";

  ScratchDir input, cwd, log;
  input.write("image.d88", buildImageOfNamedDisks({"ONE", "TWO"}));
  std::string image = input.file("image.d88");
  RunOptions options;
  // A sanitizer build cannot look for leaks in a traced process.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
  options.wrapper = {strace, "-o", log.file("calls"),
                     "-y",   "-e", "trace=read,landlock_restrict_self,seccomp,prctl"};
  RunResult r = runDimcut({image}, cwd.path(), options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(cwd.files().size(), 2u) << "both disks' files are extracted";

  int headerReads = 0, restricted = -1, filtered = -1, firstSectorRead = -1;
  std::vector<std::string> calls = linesOf(readFile(log.file("calls")));
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const std::string& call = calls[i];
    bool succeeded = contains(call, ") = 0");
    if (contains(call, "landlock_restrict_self(") && succeeded && restricted < 0) restricted = i;
    if ((contains(call, "seccomp(SECCOMP_SET_MODE_FILTER") ||
         contains(call, "prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER")) &&
        succeeded && filtered < 0) {
      filtered = i;
    }
    if (call.rfind("read(", 0) == 0 && contains(call, image + ">")) {
      bool header = contains(call, ", " + std::to_string(kDiskHeaderSize) + ") = ");
      if (header && firstSectorRead < 0) ++headerReads;
      if (!header && firstSectorRead < 0) firstSectorRead = i;
    }
  }
  ASSERT_GE(firstSectorRead, 0) << "no read of the image's sectors in the trace";
  EXPECT_GE(headerReads, 2) << "both disk headers are read before the run is confined";
  if (offered.files) {
    EXPECT_GE(restricted, 0) << "no Landlock domain entered";
    EXPECT_LT(restricted, firstSectorRead) << "Landlock entered after the first sector read";
  }
  if (offered.syscalls) {
    EXPECT_GE(filtered, 0) << "no seccomp filter installed";
    EXPECT_LT(filtered, firstSectorRead) << "filter installed after the first sector read";
  }
}

}  // namespace
}  // namespace testing
}  // namespace dimcut
