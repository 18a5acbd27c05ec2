// Helpers shared by the Windows host files: text between the UTF-8 the run
// works in and the UTF-16 of the wide-character API, and file identities.
#ifndef DIMCUT_HOST_WINDOWSSUPPORT_H_
#define DIMCUT_HOST_WINDOWSSUPPORT_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "host/OutputDirectory.h"

namespace dimcut {

std::string toUtf8(const std::wstring& wide);
std::wstring fromUtf8(const std::string& bytes);

// The identity of the open file `file`; not valid where the system cannot
// tell it.
FileId fileIdOfHandle(HANDLE file);

}  // namespace dimcut

#endif  // DIMCUT_HOST_WINDOWSSUPPORT_H_
