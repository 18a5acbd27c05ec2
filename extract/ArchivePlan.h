// Which files and folders an archive of a run's chosen entries holds, and
// under which paths: the page's zip, of every disk, of one disk or of the
// entries a person chose.
//
// Each disk is placed on its own (Placement.h, with the archive's names,
// FileNameRules::kArchive, compared without regard to case, as the systems
// that unpack a zip compare them), as `dimcut -D` places it in its folder:
// an entry gets no file where its name gives none, where another entry of
// the disk holds the name (A/B.TXT and A_B.TXT both give A_B.TXT; readme.txt
// and README.TXT are one name), or where the folder it belongs in got none.
// A chosen subdirectory (a recursive walk) becomes a folder even when empty;
// one that is not chosen becomes a folder only where a chosen file lies
// inside. Entries that are not chosen claim nothing. The same entry name
// again on a disk replaces the earlier file, as on a host, and the earlier
// entry is told so.
//
// Then the disks share the archive's root, unless two of them would clash
// there: a file of one disk whose path, compared without regard to case,
// is also a file's or a folder's path on another. Then every disk's files
// go into a folder of its own, named by the disk's number ("01" to "64"),
// so that nothing is lost. A folder of the same path on two disks is one
// folder.
//
// Every path is relative, its names joined by '/', none of them empty, "."
// or "..", and none holds '\' or ':' (EntryName.h).
#ifndef DIMCUT_EXTRACT_ARCHIVEPLAN_H_
#define DIMCUT_EXTRACT_ARCHIVEPLAN_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract/Placement.h"
#include "volume/EntrySink.h"

namespace dimcut {

struct ArchiveItem {
  enum class Kind { kFile, kFolder };
  Kind kind;
  int disk;  // from 1
  // The entry's index among those a walk of every entry of the disk hands
  // over (from 0); -1 for a disk's own folder.
  int entry;
  // The path in the archive, UTF-8; a folder's without a trailing '/'.
  std::string path;
  // The entry's stored date and time (ListingText.h isoTimeText), and
  // whether they name a real moment; a disk's folder has none.
  std::string time;
  bool timeValid;
  // The entry's path as a person reads it.
  std::string shownPath;
  // The entry whose file this one's replaced in the archive (a later entry
  // of the same name on the disk), or -1.
  int replaced = -1;
};

// A chosen entry that gets no file or folder, and why (Placement.h
// refusalReason, the command's words).
struct ArchiveRefusal {
  int disk;
  int entry;
  std::string shownPath;  // as a person reads it
  std::string reason;
};

class ArchivePlan : public EntrySink {
 public:
  ArchivePlan();
  ~ArchivePlan() override;

  // The entries of disk `disk` (from 1) follow, handed over by a walk of
  // every entry; `chosen` tells by index which of them the archive takes
  // (null: all). Its data area holds `dataBytes` bytes: the files taken
  // stay within the disk's output bound (OutputBound.h), as the command's
  // run keeps them. endDisk comes after the disk's last entry.
  void beginDisk(int disk, const std::vector<bool>* chosen, int64_t dataBytes);
  void endDisk();

  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override;
  SinkAnswer leaveDirectory(const EntryPlan& directory) override;

  // After the last disk: decides whether the disks get folders, and so
  // the final paths.
  void finish();

  bool diskFolders() const { return diskFolders_; }
  // Folders before what they hold, disk by disk, in the walks' order.
  const std::vector<ArchiveItem>& items() const { return items_; }
  const std::vector<ArchiveRefusal>& refusals() const { return refusals_; }

 private:
  struct Folder {
    int entry;
    std::string time;
    bool timeValid;
    std::string shownPath;
    bool recorded;
  };

  bool chosen(int index) const;
  // Records the folders up to `index` of the stack that are placed and not
  // recorded yet.
  void recordFolders(int index);
  void refuse(int entry, const std::string& shownPath, const Place& place);

  std::unique_ptr<Placement> placement_;
  int disk_;
  const std::vector<bool>* chosen_;
  int nextEntry_;
  std::vector<Folder> folders_;
  // The paths placed on the current disk, compared as the archive's names
  // are, and the index of their item.
  std::map<std::string, std::size_t> diskPaths_;
  std::vector<int> disks_;
  std::vector<ArchiveItem> items_;
  std::vector<ArchiveRefusal> refusals_;
  bool diskFolders_;
};

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_ARCHIVEPLAN_H_
