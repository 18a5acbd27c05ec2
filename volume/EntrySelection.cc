/*
 * Tests paths against a list of patterns and records on each pattern whether it ever matched.
 */
#include "volume/EntrySelection.h"

#include <utility>

#include "volume/NamePattern.h"

namespace dimcut {

void EntrySelection::add(std::string pattern) { patterns_.push_back({std::move(pattern), false}); }

bool EntrySelection::takes(const char* path) {
  if (patterns_.empty()) return true;
  bool taken = false;
  // Goes on after a match, so that later patterns matching the same path are marked too.
  for (Pattern& p : patterns_) {
    if (matchesPattern(p.text.c_str(), path)) {
      p.found = true;
      taken = true;
    }
  }
  return taken;
}

}  // namespace dimcut
