// Helpers shared by the POSIX host files.
#ifndef DIMCUT_HOST_POSIXSUPPORT_H_
#define DIMCUT_HOST_POSIXSUPPORT_H_

#include <sys/stat.h>

#include "host/OutputDirectory.h"

namespace dimcut {

FileId fileIdOf(const struct stat& st);

// The identity of the file open as `fd`; not valid where it cannot be told.
FileId fileIdOfDescriptor(int fd);

}  // namespace dimcut

#endif  // DIMCUT_HOST_POSIXSUPPORT_H_
