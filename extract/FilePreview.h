// A look at a file's contents before taking it, as the page shows it: the
// text of a file written in code page 932, or the bytes in hex.
//
// A file is text where every byte of the part looked at decodes to a
// character of code page 932 (Cp932.h) that is printable, a tab, a line
// end (CR LF, LF or CR alone) or a form feed. What follows the text at the
// file's end is left out where it is only end-of-file marks (0x1A, which
// MS-DOS and CP/M programs put after a text) and zeros (the rest of the
// last record). Line ends of any kind become LF. A part cut within a
// double-byte character ends before it.
//
// Anything else is shown as a hex dump, sixteen bytes a line:
//
//   00000000  48 45 4c 4c 4f 0d 0a 1a  00 00 00 00 00 00 00 00  |HELLO...........|
#ifndef DIMCUT_EXTRACT_FILEPREVIEW_H_
#define DIMCUT_EXTRACT_FILEPREVIEW_H_

#include <cstddef>
#include <string>

namespace dimcut {

// How much of a file is looked at and shown.
constexpr std::size_t kPreviewBytes = 64 * 1024;

struct FilePreview {
  bool text = false;
  // UTF-8: the text, or the hex dump's lines, each ended by LF.
  std::string content;
  // The bytes of the file it shows, from the start: at most kPreviewBytes.
  std::size_t shown = 0;
};

// The preview of the `length` bytes of a file at `bytes`.
FilePreview previewFile(const unsigned char* bytes, std::size_t length);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_FILEPREVIEW_H_
