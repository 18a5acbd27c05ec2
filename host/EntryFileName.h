// The byte-level part of turning a directory entry's name into a host file
// name, shared by every host.
#ifndef DIMCUT_HOST_ENTRYFILENAME_H_
#define DIMCUT_HOST_ENTRYFILENAME_H_

#include <string>

namespace dimcut {

// The entry's name bytes as they are decoded on the host: a first byte 0x05
// becomes 0xE5, the byte it stands for (0xE5 in the first place would mark
// the entry deleted, and it is a common Shift_JIS lead byte), and control
// bytes (0x01-0x1F, 0x7F), which no file name should hold, become '_'. In
// code page 932 neither range is ever the second byte of a character.
std::string entryNameBytes(const char* entryName);

}  // namespace dimcut

#endif  // DIMCUT_HOST_ENTRYFILENAME_H_
