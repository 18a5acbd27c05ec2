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
#include "volume/EntryPlan.h"

namespace dimcut {

struct Place {
  enum class Outcome {
    kPlaced,         // the entry gets `name` in `folder`
    kNoFileName,     // its name gives no file name on the target
    kNameTaken,      // another entry holds the name (holder says which)
    kFolderRefused,  // a folder it belongs in got nothing
    kOverLimit,      // a file in a subdirectory past the disk's output limit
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

// The output limit a recursive walk gives a disk whose data area holds
// `dataBytes` bytes (Placement::setOutputLimit): 16 times that.
int64_t recursiveOutputLimit(int64_t dataBytes);

class Placement {
 public:
  Placement(FileNameRules rules, bool ignoreCase);

  // The entries of the next disk go into the folder `folder` (a host name
  // the caller chose, such as "01"), or into the target itself where it is
  // empty; the disks that share the target share their names.
  void beginDisk(const std::string& folder);

  // The most bytes the files of a disk may add up to once its
  // subdirectories are entered (0: no limit), from the next disk on. The
  // files of the root directory are always placed, and count; a file in a
  // subdirectory that would take the disk's files past the limit gets
  // nothing (kOverLimit). A damaged or hostile directory tree can point
  // thousands of entries at the same clusters and so make a disk of a few
  // hundred kilobytes write gigabytes; no intact volume comes near a limit
  // of a few times its data area, since every cluster holds one file.
  void setOutputLimit(int64_t bytes) { limit_ = bytes; }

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
  int64_t limit_ = 0;
  int64_t placedBytes_ = 0;
  std::string diskFolder_;
  std::vector<Folder> folders_;
};

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_PLACEMENT_H_
