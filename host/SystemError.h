// The host's own code for why a system call failed, as a message shows it
// to a person (errno on POSIX hosts, GetLastError on Windows).
#ifndef DIMCUT_HOST_SYSTEMERROR_H_
#define DIMCUT_HOST_SYSTEMERROR_H_

#include <string>

namespace dimcut {

// The code of the last failed system call. Taken at once after the
// failure, before anything else runs.
int lastSystemError();

// True for the code that says a name exists already: a file that the run
// may not replace holds it.
bool isNameTaken(int code);

// The C library's words for `code` ("No such file or directory"), the same
// on every host, in English.
std::string systemReason(int code);

}  // namespace dimcut

#endif  // DIMCUT_HOST_SYSTEMERROR_H_
