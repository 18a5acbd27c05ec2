// The receiving side of a walk over a volume (VolumePlanner): what is done
// with each entry. The command line lists and writes files through the host;
// another front end may keep the bytes in memory. Nothing here touches a
// host.
#ifndef DIMCUT_VOLUME_ENTRYSINK_H_
#define DIMCUT_VOLUME_ENTRYSINK_H_

#include "volume/EntryPlan.h"

namespace dimcut {

enum class SinkAnswer {
  kGoOn,  // carry on with the next entry
  kStop,  // end the walk now: nothing more of this volume is handed over
};

class EntrySink {
 public:
  virtual ~EntrySink() = default;

  // Every live entry that the walk's selection takes, in directory order.
  virtual SinkAnswer entry(const EntryPlan& plan) = 0;

  // A recursive walk goes into the subdirectory `directory` (whose own
  // entry() came just before, where it is selected) and hands over its
  // entries, with `directory`'s path before their names; then it comes back
  // out. `selected` tells whether the directory itself was taken by the
  // selection; where it was not, it is entered only because entries inside
  // may be. Calls nest as the directories do.
  virtual SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) {
    (void)directory;
    (void)selected;
    return SinkAnswer::kGoOn;
  }
  virtual SinkAnswer leaveDirectory(const EntryPlan& directory) {
    (void)directory;
    return SinkAnswer::kGoOn;
  }

  // A recursive walk did not enter the subdirectory `directory` (its
  // entry() came just before): its first cluster is no data cluster, or
  // one read as a directory already. Told for a check to hold the walk to;
  // nothing is asked of the sink.
  virtual void directoryNotEntered(const EntryPlan& directory) { (void)directory; }
  // A recursive walk stopped reading the subdirectory `directory` before
  // its chain's end mark: the next cluster is no data cluster, or one read
  // as a directory already. Comes before its leaveDirectory().
  virtual void directoryCut(const EntryPlan& directory) { (void)directory; }
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_ENTRYSINK_H_
