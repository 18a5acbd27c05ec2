// The shared table of entry names (testkit/NameTable.h) as the tests read
// it: tests/data/entry-names.tsv of this source tree.
#ifndef DIMCUT_TESTS_SUPPORT_NAMETABLE_H_
#define DIMCUT_TESTS_SUPPORT_NAMETABLE_H_

#include <vector>

#include "testkit/NameTable.h"

namespace dimcut {
namespace testing {

// The cases of the table; a table that cannot be read gives none.
std::vector<NameCase> readNameTable();

}  // namespace testing
}  // namespace dimcut

#endif  // DIMCUT_TESTS_SUPPORT_NAMETABLE_H_
