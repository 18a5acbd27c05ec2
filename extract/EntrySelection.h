// Which entries a walk hands over: those whose path matches one of the
// given patterns (NamePattern), or every entry where no pattern is given;
// less those that an exclusion matches, by their path or the path of a
// directory they lie in, so that a directory left out takes everything in
// it along, even inside a directory taken as a whole.
// A path is matched as its names are written (EntryName.h): a name's first
// byte 0x05 as the 0xE5 it stands for. It remembers which patterns have
// matched anything, so that a pattern that found nothing in the whole image
// can be named.
#ifndef DIMCUT_EXTRACT_ENTRYSELECTION_H_
#define DIMCUT_EXTRACT_ENTRYSELECTION_H_

#include <string>
#include <vector>

#include "volume/EntryFilter.h"

namespace dimcut {

class EntrySelection : public EntryFilter {
 public:
  // A pattern in code page 932 bytes.
  void add(std::string pattern);
  // An exclusion, in code page 932 bytes.
  void exclude(std::string pattern);

  bool takesEverything() const override { return patterns_.empty() && exclusions_.empty(); }
  // True when `path` (CP932, NUL-terminated) matches a pattern, or lies
  // `inside` a directory taken, or no pattern is given; and no exclusion
  // matches it or a directory it lies in. Every pattern it matches counts
  // as found, whether an exclusion then leaves it out or not.
  bool takes(const char* path, bool inside) override;

  int patternCount() const { return static_cast<int>(patterns_.size()); }
  const std::string& pattern(int index) const { return patterns_[index].text; }
  bool found(int index) const { return patterns_[index].found; }

 private:
  struct Pattern {
    std::string text;
    bool found;
  };
  // True when an exclusion matches `written` or a directory on its way.
  bool excluded(const std::string& written) const;

  std::vector<Pattern> patterns_;
  std::vector<std::string> exclusions_;
};

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_ENTRYSELECTION_H_
