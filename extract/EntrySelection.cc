#include "extract/EntrySelection.h"

#include <utility>

#include "extract/EntryName.h"
#include "extract/NamePattern.h"

namespace dimcut {

void EntrySelection::add(std::string pattern) { patterns_.push_back({std::move(pattern), false}); }

bool EntrySelection::takes(const char* path, bool inside) {
  if (patterns_.empty()) return true;
  bool taken = inside;
  std::string written = pathAsWritten(path);
  for (Pattern& p : patterns_) {
    if (matchesPattern(p.text.c_str(), written.c_str())) {
      p.found = true;
      taken = true;
    }
  }
  return taken;
}

}  // namespace dimcut
