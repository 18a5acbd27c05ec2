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

#include "host/FileClaims.h"

namespace dimcut {

std::string toUtf8(const std::wstring& wide);
std::wstring fromUtf8(const std::string& bytes);

// True for a control character: C0 (below U+0020), DEL, and the C1
// controls U+0080-U+009F, which a console or an 8-bit terminal obeys as
// escapes and no file name should hold.
inline bool isControlCharacter(wchar_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

// The identity of the open file `file`; not valid where the system cannot
// tell it.
FileId fileIdOfHandle(HANDLE file);

}  // namespace dimcut

#endif  // DIMCUT_HOST_WINDOWSSUPPORT_H_
