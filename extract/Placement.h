// Where each entry of a walk lands in the output: the folder and the file
// name its file or folder gets, or why it gets none. The command line
// creates what this decides on the host; the page puts it into its zip.
//
//   target/                 the folder the run writes into
//     01/                   a disk's folder, where each disk has one
//       DOCS/               a subdirectory's folder (a recursive walk)
//         README.TXT        a file
//
// A name comes from the entry's name by the target's rules (EntryName.h)
// and is claimed in its folder (NameClaims.h). An entry gets nothing where
// its name gives no file name, where another entry holds the name, or
// where the folder it belongs in got nothing; a folder is claimed when it
// is first needed.
#ifndef DIMCUT_EXTRACT_PLACEMENT_H_
#define DIMCUT_EXTRACT_PLACEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "extract/EntryName.h"
#include "extract/NameClaims.h"
#include "extract/OutputBound.h"
#include "volume/EntryPlan.h"

namespace dimcut {

struct Place {
  enum class Outcome {
    kPlaced,         // the entry gets `name` in `folder`
    kNoFileName,     // its name gives no file name on the target
    kNameTaken,      // another entry holds the name (holder says which)
    kFolderRefused,  // a folder it belongs in got nothing
    kOverLimit,      // a file past the disk's output bound (OutputBound.h)
  };
  Outcome outcome = Outcome::kPlaced;
  // The path of host names from the target to the folder the entry goes
  // into, '/' between them; "" for the target itself.
  std::string folder;
  // The entry's host name (UTF-8); empty where it has none.
  std::string name;
  // For kNameTaken: the entry that holds the name, and what it made there.
  std::string holderPath;
  NameClaims::Kind holderKind = NameClaims::Kind::kFile;

  bool placed() const { return outcome == Outcome::kPlaced; }
  // The entry's path from the target: folder, '/', name.
  std::string path() const { return folder.empty() ? name : folder + '/' + name; }
};

// Why an entry got no file or folder, in the words a person reads in the
// command's message and in the page: empty for a placed entry.
std::string refusalReason(const Place& place);

class Placement {
 public:
  Placement(FileNameRules rules, bool ignoreCase);

  // The entries of the next disk go into the folder `folder` (a host name
  // the caller chose, such as "01"), or into the target itself where it is
  // empty; the disks that share the target share their names. Its data
  // area holds `dataBytes` bytes: the files placed count against the
  // disk's output bound (OutputBound.h), and from the first that would pass
  // it on, every file of the disk gets nothing (kOverLimit).
  void beginDisk(const std::string& folder, int64_t dataBytes);

  // True once a file of the disk was refused for the bound.
  bool boundReached() const { return bound_.reached(); }

  // A recursive walk goes into `directory`: its folder's place, not yet
  // claimed. leaveDirectory comes back out.
  const Place& enterDirectory(const EntryPlan& directory);
  void leaveDirectory();

  // The number of folders entered and not left, and the place of each,
  // outermost first.
  int depth() const { return static_cast<int>(folders_.size()); }
  const Place& folderAt(int index) const { return folders_[static_cast<std::size_t>(index)].place; }
  // Claims the folder at `index` where that was not done yet, with every
  // folder outside it; returns its place, now final.
  const Place& claimFolder(int index);

  // The place of the file of `plan`: claims its name and every folder on
  // the way.
  Place placeFile(const EntryPlan& plan);

 private:
  struct Folder {
    Place place;
    std::string entryName;
    std::string path;  // code page 932
    bool claimed;
  };

  // `place` with the entry's name claimed where it was placed so far.
  void claimIn(Place& place, const char* entryName, NameClaims::Kind kind, const char* path);
  std::string innerFolder() const;

  FileNameRules rules_;
  NameClaims claims_;
  OutputBound bound_;
  std::string diskFolder_;
  std::vector<Folder> folders_;
};

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_PLACEMENT_H_
