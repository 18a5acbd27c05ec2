// POSIX hosts: standard descriptors, signal dispositions and the removal of
// the file in progress by an interrupt.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "host/PosixSupport.h"
#include "host/Process.h"

namespace dimcut {

namespace {

// The file in progress, as the signal handler sees it. The handler may run
// between any two instructions of the run, so it only reads: `inProgress`
// is set after the other fields are complete and cleared before they
// change.
volatile std::sig_atomic_t inProgress = 0;
char progressPath[4096];
dev_t progressDevice;
ino_t progressInode;

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onInterrupt(int signal) {
  int savedErrno = errno;
  if (inProgress) {
    // Only the file this run created goes: if the name now leads elsewhere,
    // it stays.
    struct stat st;
    if (lstat(progressPath, &st) == 0 && st.st_dev == progressDevice &&
        st.st_ino == progressInode) {
      unlink(progressPath);
    }
  }
  // The handler was reset to the default on entry; the signal, blocked
  // until the handler returns, then ends the process with its usual status.
  raise(signal);
  errno = savedErrno;
}

// Opens the null device on descriptor `fd` when it is closed; true when it
// was.
bool fillIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lower descriptors are open by now, so the null device takes `fd`.
  int opened = open("/dev/null", O_RDWR);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

}  // namespace

ProcessState prepareProcess() {
  ProcessState state;
  state.inputWasClosed = fillIfClosed(0);
  state.outputWasClosed = fillIfClosed(1);
  fillIfClosed(2);
  state.output = fileIdOfDescriptor(1);
  state.error = fileIdOfDescriptor(2);

  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterrupts) sigaddset(&action.sa_mask, signal);
  for (int signal : kInterrupts) {
    struct sigaction old;
    // A signal ignored at start (a run in the background, under nohup)
    // stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
  return state;
}

void allowManyOpenFiles() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // An unlimited hard limit still has the kernel's ceiling (nr_open, a
  // million by default), above which the soft limit cannot be set.
  const rlim_t kCeiling = rlim_t{1} << 20;
  rlim_t most =
      limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kCeiling ? kCeiling : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < most) {
    limit.rlim_cur = most;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void loadTimeZone() {
  tzset();
  // glibc reads the zone's file at the first conversion as well.
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
}

void setFileInProgress(const char* path, const FileId& id) {
  inProgress = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::size_t length = std::strlen(path);
  if (length >= sizeof progressPath) return;
  std::memcpy(progressPath, path, length + 1);
  progressDevice = static_cast<dev_t>(id.device);
  progressInode = static_cast<ino_t>(id.file);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  inProgress = 1;
}

void clearFileInProgress() {
  inProgress = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptHold::InterruptHold() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for a signal mask");
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int signal : kInterrupts) sigaddset(&interrupts, signal);
  sigprocmask(SIG_BLOCK, &interrupts, reinterpret_cast<sigset_t*>(saved_));
}

InterruptHold::~InterruptHold() {
  // A signal that came meanwhile is delivered here, with the file recorded.
  sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

}  // namespace dimcut
