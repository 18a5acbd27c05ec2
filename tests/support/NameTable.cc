#include "tests/support/NameTable.h"

namespace dimcut {
namespace testing {

std::vector<NameCase> readNameTable() { return readNameTable(DIMCUT_NAME_TABLE); }

}  // namespace testing
}  // namespace dimcut
