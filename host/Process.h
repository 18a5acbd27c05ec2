// What a run needs of its process before it opens the image: standard
// descriptors that no output file can take over, signal dispositions under
// which the listing's reader never decides the extraction, and the removal
// of a half-written file when an interrupt ends the run.
#ifndef DIMCUT_HOST_PROCESS_H_
#define DIMCUT_HOST_PROCESS_H_

#include "host/FileClaims.h"

namespace dimcut {

struct ProcessState {
  // The standard stream was closed when the run started; it now leads to
  // the null device. A closed standard output is a listing that could not
  // be written.
  bool inputWasClosed = false;
  bool outputWasClosed = false;
  // The files standard output and standard error write to; invalid where
  // the host cannot tell.
  FileId output;
  FileId error;
};

// Called once, before anything else is opened. POSIX hosts: opens the null
// device on each of descriptors 0, 1 and 2 that is closed; ignores SIGPIPE
// and SIGXFSZ, so a vanished reader or a file-size limit is an ordinary
// failed write; catches SIGINT, SIGTERM and SIGHUP (unless they were
// ignored at start) to remove the file in progress. Windows: catches the
// console's Ctrl-C, Ctrl-Break and close events for the same purpose.
ProcessState prepareProcess();

// Lets the process hold as many open files as the host allows (POSIX: the
// soft limit of open descriptors raised to the hard one; Windows: the C
// runtime's most streams), for a run that opens many images at once.
void allowManyOpenFiles();

// Reads the host's time zone now (POSIX: the file TZ or /etc/localtime
// names), which the C library would otherwise read when the first file is
// dated, after the run may no longer read other files.
void loadTimeZone();

// The file being written, at `path` relative to the working directory. An
// interrupt removes it, provided the name still leads to the file `id`,
// and ends the process as the interrupt would have ended it.
void setFileInProgress(const char* path, const FileId& id);
void clearFileInProgress();

// Holds interrupts back for as long as it lives: a file is created and
// recorded as in progress under it, so an interrupt finds either no file
// or one it knows to remove. POSIX hosts block SIGINT, SIGTERM and SIGHUP;
// Windows takes the lock the console's event handler takes.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;

 private:
#ifndef _WIN32
  alignas(16) unsigned char saved_[128];  // the signal mask before, as sigset_t
#endif
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_PROCESS_H_
