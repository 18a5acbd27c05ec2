// Walks the directory of a loaded volume and hands every live entry, with
// what it is and where its bytes lie (EntryPlan), to an EntrySink.
//
// The root directory's entries (64 on the fixed layout) are walked in
// order; a first name byte of 0x00 ends a directory and 0xE5 marks a
// deleted entry, skipped. A recursive walk also goes into each subdirectory
// where its entry stands, following the directory's own cluster chain, an
// entry to every 32 bytes of a cluster. Inside a subdirectory the "." and
// ".." entries are skipped. A directory is entered only where its first
// cluster is a data cluster that no directory walked on this volume has
// used: one whose chain points back at the root (cluster 0), at an ancestor
// or at any directory already walked, or out of the data area, is listed
// but not entered, and a directory's chain ends, as a file's does, where it
// reaches such a cluster. So every cluster is read as a directory at most
// once, and a hostile volume cannot make the walk loop or grow.
//
// The planner's state is sized by the table of the volume it walks: taken
// at the start for the fixed layout, it grows once a walk meets a larger
// volume, before that volume's first entry is handed over, and is reused
// for every later one; nothing else is allocated. One serves every volume
// of a run, whatever its layout.
#ifndef DIMCUT_VOLUME_VOLUMEPLANNER_H_
#define DIMCUT_VOLUME_VOLUMEPLANNER_H_

#include <cstdint>
#include <memory>

#include "volume/EntryFilter.h"
#include "volume/EntryPlan.h"
#include "volume/EntrySink.h"
#include "volume/Volume.h"

namespace dimcut {

struct WalkOptions {
  // Enter subdirectories.
  bool recursive = false;
  // Which entries are handed over; null, or a filter that takes everything:
  // all of them. A directory that is taken takes everything inside it,
  // unless the filter says otherwise. A recursive walk with a filter
  // enters every directory it may, since entries inside may be taken.
  EntryFilter* selection = nullptr;
};

class VolumePlanner {
 public:
  VolumePlanner();

  // Walks `volume`, handing each selected entry to `sink`. Returns false
  // where the sink stopped the walk, true once it is complete.
  bool walk(const Volume& volume, EntrySink& sink, const WalkOptions& options = WalkOptions{});

 private:
  // One directory being walked: the root (cluster 0) or a subdirectory.
  struct Frame {
    DirectoryEntry entry;  // the subdirectory's own entry
    unsigned cluster;      // the directory cluster being read; 0 in the root
    int index;             // the next entry of that cluster (or of the root)
    bool ended;
    bool cut;        // ended before its chain's end mark
    bool selected;   // taken as a whole
    int pathLength;  // bytes of path_ before its entries' names
  };

  // The next live entry of `frame`, or null at the directory's end.
  const unsigned char* nextEntry(const Volume& volume, Frame& frame);
  bool canEnter(const Volume& volume, const DirectoryEntry& entry) const;
  // Fills runs_ for a file and sets the plan's runs and line end.
  void planFile(const Volume& volume, const DirectoryEntry& entry, EntryPlan& plan);
  EntryPlan planOf(const Volume& volume, const DirectoryEntry& entry, int depth) const;

  // Makes the room below fit a volume whose table has `entries` entries.
  void fit(int entries);

  // The table entries the room is for: a mark for each cluster, a run for
  // each and one more, a frame for the root and each directory the volume
  // can hold (a directory takes a cluster at least), and the longest path,
  // a name and a '/' for each of them and the NUL.
  int room_;
  // Clusters marked with the current serial belong to the file being
  // planned (fileMarks_) or to a directory of the volume being walked
  // (directoryMarks_); a new serial clears them all at once.
  std::unique_ptr<uint32_t[]> fileMarks_;
  uint32_t fileSerial_;
  std::unique_ptr<uint32_t[]> directoryMarks_;
  uint32_t walkSerial_;
  std::unique_ptr<DataRun[]> runs_;
  std::unique_ptr<Frame[]> frames_;
  std::unique_ptr<char[]> path_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_VOLUMEPLANNER_H_
