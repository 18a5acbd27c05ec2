/*
 * Judges each path a walk offers by the patterns and exclusions added so far, patterns first, then
 * exclusions, both against the path's written form. The found marks gather in the patterns over
 * all calls, so they tell about the whole image only after the walk.
 */
#include "extract/EntrySelection.h"

#include <utility>

#include "extract/EntryName.h"
#include "extract/NamePattern.h"

namespace dimcut {

void EntrySelection::add(std::string pattern) { patterns_.push_back({std::move(pattern), false}); }

void EntrySelection::exclude(std::string pattern) { exclusions_.push_back(std::move(pattern)); }

bool EntrySelection::takes(const char* path, bool inside) {
  if (takesEverything()) return true;
  bool taken = inside || patterns_.empty();
  std::string written = pathAsWritten(path);
  // No stop at the first match, since two patterns that match the same path must both be marked
  // found.
  for (Pattern& p : patterns_) {
    if (matchesPattern(p.text.c_str(), written.c_str())) {
      p.found = true;
      taken = true;
    }
  }
  return taken && !excluded(written);
}

bool EntrySelection::excluded(const std::string& written) const {
  if (exclusions_.empty()) return false;
  // The path itself, then each directory on its way: "DOCS/SUB/A.TXT",
  // "DOCS/SUB", "DOCS". A '/' is never part of a double-byte character.
  std::string path = written;
  for (;;) {
    for (const std::string& x : exclusions_) {
      if (matchesPattern(x.c_str(), path.c_str())) return true;
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    path.resize(slash);
  }
}

}  // namespace dimcut
