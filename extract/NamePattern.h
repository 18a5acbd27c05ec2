// Shell-style name patterns on code page 932 text, matched as FAT compares
// names: without regard to the case of ASCII letters.
//
//   *       any sequence of characters, '/' included, so that "*.TXT" also
//           takes "DOCS/README.TXT"
//   ?       exactly one character; a double-byte character is one
//   [...]   one character of the set: single characters and ranges "a-z";
//           "!" or "^" first negates it; a "]" first is a member; a "["
//           that is never closed stands for itself
//   \c      the character c itself
//
// Both the pattern and the name are taken as CP932 characters: a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character, so the
// second byte of a double-byte character is never read as a letter or a
// wildcard, nor folded.
#ifndef DIMCUT_EXTRACT_NAMEPATTERN_H_
#define DIMCUT_EXTRACT_NAMEPATTERN_H_

#include <string>

namespace dimcut {

// True when the whole of `name` matches the whole of `pattern`; both are
// NUL-terminated.
bool matchesPattern(const char* pattern, const char* name);

// A pattern as a person typed it, in the code page 932 bytes the names
// hold: UTF-8 text that has a CP932 form gets that form (the user's bytes
// on POSIX hosts, where file names are UTF-8 whatever the locale; the wide
// command line on Windows; the page's filter box); anything else (plain
// ASCII, or bytes that already are CP932) is kept as it is.
std::string patternFromText(const char* text);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_NAMEPATTERN_H_
