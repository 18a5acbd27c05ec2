// The table of entry names and what each becomes (tests/data/entry-names.tsv),
// which the tests of the names, the command on every host and the page all
// read, so that they hold one another to the same answers; and the image
// of one disk per case that the command's tests and the page's are run on.
#ifndef DIMCUT_TESTKIT_NAMETABLE_H_
#define DIMCUT_TESTKIT_NAMETABLE_H_

#include <string>
#include <vector>

#include "testkit/ImageBuilder.h"

namespace dimcut {
namespace testing {

struct NameCase {
  std::string what;
  std::string bytes;    // the entry's name as the listing shows it
  std::string posix;    // the file name on a POSIX host; empty: no file
  std::string windows;  // on Windows
  std::string archive;  // in the page's zip
  std::string shown;    // the display form
};

// The cases of the table at `path`; a table that cannot be read gives none.
std::vector<NameCase> readNameTable(const std::string& path);

// The name's base and extension as a directory entry holds them, where it
// can hold the name (at most 8 and 3 bytes, no space); false otherwise.
bool splitEntryName(const std::string& name, std::string* base, std::string* extension);

// An image of one disk for each case whose name an entry can hold, in the
// table's order: the disk holds the one file of that name, whose contents
// are the case's `what`. `disks` receives the cases' disk numbers (from 1),
// 0 for a case left out.
Bytes nameTableImage(const std::vector<NameCase>& cases, std::vector<int>* disks);

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTKIT_NAMETABLE_H_
