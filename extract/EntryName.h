// What an entry's name becomes once it leaves the disk: the text a person
// reads (the listing on a terminal, the JSON listing, the page, the
// messages) and the file name its file or folder gets on a host. Every
// front end takes both from here, so a name reads and lands the same way
// everywhere.
//
// An entry's name is the bytes of its directory entry (DirectoryEntry::name),
// code page 932. Both forms start alike:
//   - a first byte 0x05 stands for 0xE5, which the directory cannot hold
//     in the first place (0xE5 there marks a deleted entry) and which is a
//     common lead byte of a double-byte character;
//   - the bytes are decoded character by character (Cp932.h); a byte that
//     starts no character is one character of its own, and the byte after
//     it is decoded afresh.
// Then the display form (UTF-8) keeps every character, shows a byte that
// starts no character as U+FFFD and a control character (C0, DEL, C1) as
// '?', so a name can never drive a terminal or hide in a page. The file
// name (UTF-8) turns both into '_', and '/' too, so a name is never a path;
// the rules of the target add what the target cannot hold (FileNameRules).
#ifndef DIMCUT_EXTRACT_ENTRYNAME_H_
#define DIMCUT_EXTRACT_ENTRYNAME_H_

#include <cstddef>
#include <string>

namespace dimcut {

enum class FileNameRules {
  // POSIX hosts: any character but '/'.
  kPosix,
  // Windows: also none of \ : * ? " < > |, no trailing points or spaces
  // (Windows drops them when it creates the file), and no device name
  // (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9, also with an
  // extension), which gets no file at all.
  kWindows,
  // A name inside a zip archive that any system may unpack: the POSIX rule,
  // and no \ or : either, which some extractors take for a folder separator
  // or a drive.
  kArchive,
};

// The display form of an entry's name (NUL-terminated), as above.
std::string displayName(const char* entryName);
// The display form of a path of entry names joined by '/' ("DOCS/A.TXT"):
// each name as displayName gives it, the '/' kept.
std::string displayPath(const char* path);
// The display form of other code page 932 text, such as a disk's name:
// decoded as a name is, without the meaning of a first byte 0x05.
std::string displayText(const char* bytes, std::size_t length);

// A path of entry names joined by '/' with each name's bytes as written:
// a first byte 0x05 as 0xE5, as patterns match it.
std::string pathAsWritten(const char* path);

// The file name, UTF-8, under which an entry named `entryName` is written
// on a target of `rules`; empty where the entry gets no file: an empty
// name, ".", "..", or a Windows device name.
std::string fileName(const char* entryName, FileNameRules rules);

// The rules of the host the program is built for.
#ifdef _WIN32
constexpr FileNameRules kHostFileNameRules = FileNameRules::kWindows;
#else
constexpr FileNameRules kHostFileNameRules = FileNameRules::kPosix;
#endif

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_ENTRYNAME_H_
