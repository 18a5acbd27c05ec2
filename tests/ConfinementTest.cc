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

#include "host/Confinement.h"
#include "tests/support/CliRunner.h"

namespace dimcut {
namespace testing {
namespace {

// The feature of the confinement a refusal comes from.
enum class Needs { kNothing, kFiles, kSyscalls, kScopes };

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
    {"SignalOutside", Needs::kScopes, EPERM, [] { return result(kill(getppid(), 0) == 0); }},
};

struct ChildReport {
  Confinement confinement;
  int error;
};

class Confined : public ::testing::TestWithParam<ConfinedCase> {
 protected:
  // Lays out the scratch folder, confines a child to its "in" and makes
  // the attempt there.
  ChildReport runConfined(int (*attempt)()) {
    ChildReport report{};
    std::string in = scratch_.file("in");
    if (mkdir(in.c_str(), 0755) != 0 || !writeBytes(scratch_.file("outside.txt"), Bytes{'o'}) ||
        !writeBytes(in + "/old.txt", Bytes{'o'}) ||
        symlink("../outside.txt", (in + "/link.txt").c_str()) != 0) {
      ADD_FAILURE() << "cannot lay out " << scratch_.path();
      return report;
    }
    int channel[2];
    if (pipe(channel) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return report;
    }
    pid_t pid = fork();
    if (pid == 0) {
      close(channel[0]);
      ChildReport child{};
      if (chdir(in.c_str()) == 0) {
        child.confinement = confineProcess(".");
        child.error = attempt();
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

  ScratchDir scratch_;
};

TEST_P(Confined, AllowsOnlyTheFolderItWritesTo) {
  const ConfinedCase& c = GetParam();
  if (!confinementBuiltIn()) GTEST_SKIP() << "this build does not confine itself";
  ChildReport report = runConfined(c.attempt);
  const Confinement& on = report.confinement;
  switch (c.needs) {
    case Needs::kNothing:
      break;
    case Needs::kFiles:
      if (!on.files) GTEST_SKIP() << "the kernel offers no Landlock (ABI " << on.landlockAbi << ")";
      break;
    case Needs::kSyscalls:
      if (!on.syscalls)
        GTEST_SKIP() << "no system call filter: the kernel lacks seccomp or this build "
                        "lacks libseccomp";
      break;
    case Needs::kScopes:
      if (!on.scopes)
        GTEST_SKIP() << "the kernel's Landlock (ABI " << on.landlockAbi
                     << ") does not scope signals (ABI 6)";
      break;
  }
  EXPECT_EQ(report.error, c.expectedErrno)
      << "got " << (report.error > 0 ? std::strerror(report.error) : "no error") << ", expected "
      << (c.expectedErrno ? std::strerror(c.expectedErrno) : "no error");
}

INSTANTIATE_TEST_SUITE_P(Attempts, Confined, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfinedCase>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace
}  // namespace testing
}  // namespace dimcut
