// Which entries a walk hands over: those whose path matches one of the
// given patterns (NamePattern), or every entry where no pattern is given.
// It remembers which patterns have matched anything, so that a pattern that
// found nothing in the whole image can be named.
#ifndef DIMCUT_VOLUME_ENTRYSELECTION_H_
#define DIMCUT_VOLUME_ENTRYSELECTION_H_

#include <string>
#include <vector>

namespace dimcut {

class EntrySelection {
 public:
  // A pattern in code page 932 bytes.
  void add(std::string pattern);

  bool takesEverything() const { return patterns_.empty(); }
  // True when `path` (CP932, NUL-terminated) matches a pattern; every
  // pattern it matches counts as found.
  bool takes(const char* path);

  int patternCount() const { return static_cast<int>(patterns_.size()); }
  const std::string& pattern(int index) const { return patterns_[index].text; }
  bool found(int index) const { return patterns_[index].found; }

 private:
  struct Pattern {
    std::string text;
    bool found;
  };
  std::vector<Pattern> patterns_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_ENTRYSELECTION_H_
