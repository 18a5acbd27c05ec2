// Linux: Landlock for the file system, TCP ports, signals and abstract
// sockets, and a seccomp filter for the system calls a file extractor never
// makes. Landlock is reached by its raw system calls, so every build has it;
// the filter needs libseccomp, which cross builds may lack.

// A sanitizer's leak check at exit starts a tracer process that stops the
// threads with ptrace and reads the process's memory map.
#if defined(__SANITIZE_ADDRESS__)
#define DIMCUT_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define DIMCUT_LEAK_CHECKED 1
#endif
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#ifdef DIMCUT_HAVE_SECCOMP
#include <sched.h>
#include <seccomp.h>
#endif

#include "host/Confinement.h"

#ifdef DIMCUT_LEAK_CHECKED
#include <sanitizer/common_interface_defs.h>

// The leaks of the C library that the leak check is to pass over, compiled
// in: it reads its suppressions at exit, when a confined run can no longer
// open a file of them. newlocale() of a locale found through LOCPATH keeps
// the search path it built with argz_add_sep; freelocale() leaves it.
// Passed over quietly: the run's own output is what the tests compare.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

// The C library's headers may be older than the kernel; the numbers are the
// same on every architecture.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
#ifndef SYS_landlock_add_rule
#define SYS_landlock_add_rule 445
#endif
#ifndef SYS_landlock_restrict_self
#define SYS_landlock_restrict_self 446
#endif

namespace dimcut {

namespace {

// Landlock's interface, defined here as the kernel documents it: the
// kernel headers of older systems lack the later versions.
constexpr uint32_t kCreateRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;

constexpr uint64_t kWriteFile = 1ull << 1;
constexpr uint64_t kReadDir = 1ull << 3;
constexpr uint64_t kRemoveFile = 1ull << 5;
constexpr uint64_t kMakeDir = 1ull << 7;
constexpr uint64_t kMakeReg = 1ull << 8;
constexpr uint64_t kMakeSym = 1ull << 12;
constexpr uint64_t kRefer = 1ull << 13;     // version 2
constexpr uint64_t kTruncate = 1ull << 14;  // version 3
constexpr uint64_t kIoctlDev = 1ull << 15;  // version 5

constexpr uint64_t kBindTcp = 1ull << 0;     // version 4
constexpr uint64_t kConnectTcp = 1ull << 1;  // version 4

constexpr uint64_t kScopeAbstractUnixSocket = 1ull << 0;  // version 6
constexpr uint64_t kScopeSignal = 1ull << 1;              // version 6

struct RulesetAttr {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowedAccess;
  int32_t parentFd;
};

int landlockAbi() {
  long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

// Every right on files the kernel's version knows of, so that each is
// refused unless a rule grants it.
uint64_t handledFileAccess(int abi) {
  uint64_t rights = (kMakeSym << 1) - 1;  // version 1: from executing to making a link
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

// Beneath the target folder: new files and folders, writing, truncating,
// renaming (a replacement takes the old name) and removing files (an
// interrupt removes the file it was writing). The folders made there are
// opened as directories. No file is read, run or linked to.
constexpr uint64_t kFolderAccess =
    kWriteFile | kReadDir | kRemoveFile | kMakeDir | kMakeReg | kRefer | kTruncate;

#ifdef DIMCUT_LEAK_CHECKED
// Reading the process's own entries of /proc: the thread list and the
// memory map a leak check needs at exit.
constexpr uint64_t kReadFile = 1ull << 2;
constexpr uint64_t kOwnProcessAccess = kReadFile | kReadDir;
#endif

bool addPathRule(int ruleset, const char* path, uint64_t access) {
  int fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  PathBeneathAttr rule{access, fd};
  bool added = syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0) == 0;
  close(fd);
  return added;
}

void enterLandlock(const char* folder, Confinement& result) {
  int abi = landlockAbi();
  result.landlockAbi = abi;
  if (abi == 0) return;
  RulesetAttr attr{};
  attr.handledAccessFs = handledFileAccess(abi);
  // A ruleset of the first versions is shorter: the kernel refuses a longer
  // one whose fields it does not know.
  std::size_t size = sizeof attr.handledAccessFs;
  if (abi >= 4) {
    attr.handledAccessNet = kBindTcp | kConnectTcp;
    size += sizeof attr.handledAccessNet;
  }
  if (abi >= 6) {
    attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    size += sizeof attr.scoped;
  }
  int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, size, 0));
  if (ruleset < 0) return;
  bool ready = addPathRule(ruleset, folder, kFolderAccess & attr.handledAccessFs);
#ifdef DIMCUT_LEAK_CHECKED
  ready = ready && addPathRule(ruleset, "/proc/self", kOwnProcessAccess);
#endif
  // Without no_new_privs, only a privileged process may confine itself; it
  // keeps a confined process from gaining rights through a set-user-ID
  // program, which it could not start anyway.
  if (ready && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
      syscall(SYS_landlock_restrict_self, ruleset, 0) == 0) {
    result.files = true;
    result.network = abi >= 4;
    result.scopes = abi >= 6;
  }
  close(ruleset);
}

#ifdef DIMCUT_HAVE_SECCOMP

// The system calls that are refused with EPERM. A list of what must never
// happen rather than of what may: the C library's choice of calls for
// reading, writing, allocating and dating changes between its versions,
// and none of these is among them.
const char* const kRefusedCalls[] = {
    // Starting programs and processes (threads are allowed below).
    "execve", "execveat", "fork", "vfork",
    // Networking and local sockets.
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // Reaching into other processes.
    "ptrace", "process_vm_readv", "process_vm_writev", "process_madvise", "kcmp", "pidfd_open",
    "pidfd_getfd", "pidfd_send_signal",
    // Changing what the file system or the process's namespaces look like.
    "mount", "umount", "umount2", "pivot_root", "chroot", "move_mount", "open_tree", "fsopen",
    "fsconfig", "fsmount", "fspick", "mount_setattr", "unshare", "setns", "name_to_handle_at",
    "open_by_handle_at", "fanotify_init",
    // Kernel code, kernel objects and kernel interfaces for fast paths.
    "init_module", "finit_module", "delete_module", "kexec_load", "kexec_file_load", "bpf",
    "perf_event_open", "userfaultfd", "io_uring_setup", "io_uring_enter", "io_uring_register",
    "keyctl", "add_key", "request_key", "uselib", "personality", "modify_ldt", "iopl", "ioperm",
    // Administration of the machine.
    "reboot", "swapon", "swapoff", "acct", "quotactl", "quotactl_fd", "syslog", "vhangup",
    "settimeofday", "clock_settime", "adjtimex", "clock_adjtime", "stime", "sethostname",
    "setdomainname", "lookup_dcookie"};

// Refuses a call by name; a name this architecture lacks is no call to
// refuse.
bool refuse(scmp_filter_ctx filter, const char* name, int error) {
  int call = seccomp_syscall_resolve_name(name);
  if (call == __NR_SCMP_ERROR) return true;
  return seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) == 0;
}

// The memory building the filter may take, with much to spare: a few
// thousand bytes of rules and a program of a few hundred instructions.
constexpr std::size_t kFilterRoom = 1 << 20;

// True where `bytes` of address space can be had now; they are given back
// at once, for the filter's builder to take.
bool roomFor(std::size_t bytes) {
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

void enterSyscallFilter(Confinement& result) {
  // libseccomp does not survive every allocation that fails while it builds
  // the filter (it can follow a pointer it never set), and a process held
  // to a small address space would end in a crash. Where the room is not
  // there, the run goes on without the filter, as on a kernel without it.
  if (!roomFor(kFilterRoom)) return;
  // Everything not refused is allowed; a call of another architecture's
  // table (i386 calls from an x86-64 process) fails as unknown.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return;
  bool ready = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)) == 0;
  for (const char* name : kRefusedCalls) {
#ifdef DIMCUT_LEAK_CHECKED
    if (std::strcmp(name, "ptrace") == 0) continue;
#endif
    ready = ready && refuse(filter, name, EPERM);
  }
  // clone makes threads too: only a clone without CLONE_THREAD, a new
  // process, is refused. A leak check's tracer, CLONE_UNTRACED, is let
  // through in the builds that have one. The flags are the first argument,
  // the second on s390.
#ifdef DIMCUT_LEAK_CHECKED
  const scmp_datum_t allowedCloneFlags = CLONE_THREAD | CLONE_UNTRACED;
#else
  const scmp_datum_t allowedCloneFlags = CLONE_THREAD;
#endif
#if defined(__s390__) || defined(__s390x__)
  const unsigned flagsArgument = 1;
#else
  const unsigned flagsArgument = 0;
#endif
  ready = ready &&
          seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                           SCMP_CMP(flagsArgument, SCMP_CMP_MASKED_EQ, allowedCloneFlags, 0)) == 0;
  // Signals go only to the process itself (an interrupt raised again to end
  // the run): where Landlock cannot scope signals, nothing else keeps them
  // from the user's other processes. The target is the first argument.
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  for (const char* name : {"kill", "tkill", "tgkill", "rt_sigqueueinfo", "rt_tgsigqueueinfo"}) {
    int call = seccomp_syscall_resolve_name(name);
    if (call == __NR_SCMP_ERROR) continue;
    ready = ready && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 1,
                                      SCMP_CMP(0, SCMP_CMP_NE, self, 0)) == 0;
  }
  // clone3 passes its flags in memory, out of a filter's sight: as if the
  // kernel had none, so the C library falls back to clone for a thread.
  ready = ready && refuse(filter, "clone3", ENOSYS);
  if (ready && seccomp_load(filter) == 0) result.syscalls = true;
  seccomp_release(filter);
}

#endif  // DIMCUT_HAVE_SECCOMP

}  // namespace

bool confinementBuiltIn() { return true; }

Confinement confineProcess(const char* folder) {
  Confinement result;
#ifdef DIMCUT_LEAK_CHECKED
  // A sanitizer's report names functions and lines from the debugging
  // information of the program and its libraries, which it reads at its
  // first use: one symbolization now loads all of it.
  char frame[256];
  __sanitizer_symbolize_pc(reinterpret_cast<void*>(&confineProcess), "%F %L", frame, sizeof frame);
#endif
  enterLandlock(folder, result);
#ifdef DIMCUT_HAVE_SECCOMP
  enterSyscallFilter(result);
#endif
  return result;
}

}  // namespace dimcut
