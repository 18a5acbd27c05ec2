// Which entry holds each file and folder name of a run's output.
//
// A name belongs to the first entry that was given it. A later entry of
// the same entry name and kind takes it over: the same file on a later
// disk replaces the earlier one, and the same directory on a later disk
// shares its folder. Any other entry whose name comes out the same (A/B.TXT
// and A_B.TXT both give A_B.TXT; on a target that ignores case, docs and
// DOCS) gets no file or folder: it would take another entry's place, and
// a file would be lost without a word.
//
// Names are compared as they reach the target: byte for byte, or, where
// the target ignores case, without regard to the case of the letters that
// have one in code page 932 (ASCII, the full-width Latin letters, Greek,
// Cyrillic and the Roman numerals), as NTFS, FAT and the systems that
// unpack a zip compare them.
#ifndef DIMCUT_EXTRACT_NAMECLAIMS_H_
#define DIMCUT_EXTRACT_NAMECLAIMS_H_

#include <map>
#include <string>

namespace dimcut {

class NameClaims {
 public:
  enum class Kind { kFile, kFolder };

  // Who holds a name: the entry's name bytes, what it made there, its path
  // (code page 932, for messages), and a tag the caller chose (the page's
  // disk number).
  struct Holder {
    std::string entryName;
    Kind kind;
    std::string path;
    int tag;
  };

  explicit NameClaims(bool ignoreCase) : ignoreCase_(ignoreCase) {}

  // Claims `name` (UTF-8) in the folder `folder` (the path of host names
  // from the target, "" for the target itself) for an entry named
  // `entryName` that makes a `kind` there. Returns null where the claim is
  // granted (the name was free, or held by an entry of the same name and
  // kind, which it now holds in its place); otherwise the holder, and the
  // name stays its.
  const Holder* claim(const std::string& folder, const std::string& name, const char* entryName,
                      Kind kind, const char* path, int tag = 0);

  // The holder of `name` in `folder`, or null where it is free.
  const Holder* holder(const std::string& folder, const std::string& name) const;

  void clear() { claims_.clear(); }

 private:
  std::string keyOf(const std::string& folder, const std::string& name) const;

  bool ignoreCase_;
  std::map<std::string, Holder> claims_;
};

// `text` (UTF-8) with every letter of code page 932 that has a case in its
// upper case, as a target that ignores case compares names.
std::string foldCase(const std::string& text);

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_NAMECLAIMS_H_
