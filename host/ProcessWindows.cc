// Windows hosts: the standard handles, and the removal of the file in
// progress when the console's Ctrl-C, Ctrl-Break or close event ends the
// run. The console delivers those events on a thread of its own, so the
// file in progress is guarded by a lock.
#include <io.h>

#include <cstdio>
#include <string>

#include "host/Process.h"
#include "host/WindowsSupport.h"

namespace dimcut {

namespace {

// Ready before main runs, so that a file can be created under the hold
// whether or not prepareProcess has run (as in tests of the host layer).
struct ProgressLock {
  ProgressLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
ProgressLock progressLockStorage;
CRITICAL_SECTION* const progressLock = &progressLockStorage.section;
bool inProgress = false;
std::wstring progressPath;
FileId progressId;

// The status Windows gives a console program that Ctrl-C ends; Ctrl-Break
// and the closing of the console end the run with it too, so that no
// interrupted run looks like a success.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // The lock is never given back: a file being created is recorded before
  // the handler gets it, and no new file is created before the process
  // ends.
  EnterCriticalSection(progressLock);
  if (inProgress) {
    // Only the file this run created goes; it is deleted when its last
    // handle closes, as the process ends.
    HANDLE file = CreateFileW(progressPath.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (sameFile(fileIdOfHandle(file), progressId)) {
        FILE_DISPOSITION_INFO disposition;
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
      }
      CloseHandle(file);
    }
  }
  // The process ends here rather than in the default handler, which would
  // let the main thread run on meanwhile. It ends without the C runtime's
  // clean-up, which could wait for a lock the stopped main thread holds,
  // just as a signal ends a POSIX run without flushing its buffers.
  TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

bool isClosed(int fd) {
  intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2;
}

FileId idOfDescriptor(int fd) {
  if (isClosed(fd)) return FileId{};
  return fileIdOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

}  // namespace

ProcessState prepareProcess() {
  ProcessState state;
  // Output files are created as handles of their own, never as C runtime
  // descriptors, so a closed standard stream cannot be taken over; a closed
  // standard output still means that the listing reaches no one.
  state.inputWasClosed = isClosed(0);
  state.outputWasClosed = isClosed(1);
  state.output = idOfDescriptor(1);
  state.error = idOfDescriptor(2);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  return state;
}

// Files are dated through the system's own time zone, which needs nothing
// loaded.
// The Microsoft C runtime's ceiling for open streams.
void allowManyOpenFiles() { _setmaxstdio(2048); }

void loadTimeZone() {}

void setFileInProgress(const char* path, const FileId& id) {
  EnterCriticalSection(progressLock);
  progressPath = fromUtf8(path);
  progressId = id;
  inProgress = true;
  LeaveCriticalSection(progressLock);
}

void clearFileInProgress() {
  EnterCriticalSection(progressLock);
  inProgress = false;
  LeaveCriticalSection(progressLock);
}

// The lock is the handler's: a console event waits until the file is
// created and recorded. Critical sections may be entered again by their
// owner, so setFileInProgress under the hold takes it once more.
InterruptHold::InterruptHold() { EnterCriticalSection(progressLock); }

InterruptHold::~InterruptHold() { LeaveCriticalSection(progressLock); }

}  // namespace dimcut
