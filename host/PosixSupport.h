// Helpers shared by the POSIX host files.
#ifndef DIMCUT_HOST_POSIXSUPPORT_H_
#define DIMCUT_HOST_POSIXSUPPORT_H_

#include <iconv.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "host/FileClaims.h"

namespace dimcut {

FileId fileIdOf(const struct stat& st);

// The identity of the file open as `fd`; not valid where it cannot be told.
FileId fileIdOfDescriptor(int fd);

// Converts `length` bytes through `converter`, from its initial state, and
// puts the result in `out`. Returns false, leaving `out` unchanged, where a
// byte does not convert, the input ends inside a character, or the result
// would exceed 256 bytes (more than any name or message needs).
bool convertText(iconv_t converter, const char* bytes, std::size_t length, std::string& out);

}  // namespace dimcut

#endif  // DIMCUT_HOST_POSIXSUPPORT_H_
