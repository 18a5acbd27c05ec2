// What one live directory entry is, as a walk over a loaded volume finds it:
// the fields of its listing line, its path, and for a file the stretches of
// the data area that make up its bytes, in order.
//
// A file's bytes are the concatenation of its runs. Runs that follow each
// other on the disk are already joined, so each run is one write. The chain
// decides them, bounded as an extraction must be: never more than the
// entry's size (nothing for a negative one), never more than the data area
// holds, a chain that loops or leaves the data clusters ends there, and the
// last cluster's bytes run on into the following sectors where the size asks
// for more. `lineEndAt` is the number of the file's bytes that come before
// the listing line ends: the clusters before the last one the chain gives.
#ifndef DIMCUT_VOLUME_ENTRYPLAN_H_
#define DIMCUT_VOLUME_ENTRYPLAN_H_

#include "volume/DirectoryEntry.h"

namespace dimcut {

// A stretch of the data area: `length` bytes from byte `offset` of
// Volume::data. Both are within Volume::dataBytes().
struct DataRun {
  int offset;
  int length;
};

enum class EntryKind {
  kFile,       // written as a file
  kDirectory,  // a subdirectory: listed, and entered by a recursive walk
  kOther,      // a volume label: listed only
};

struct EntryPlan {
  DirectoryEntry entry;
  EntryKind kind;
  // The entry's name preceded by the names of the subdirectories it lies
  // in, each followed by '/' ("DOCS/README.TXT"); just the name in the
  // root directory. Code page 932 bytes, NUL-terminated; valid during the
  // call it is handed to.
  const char* path;
  // 0 for the root directory's entries, 1 inside a subdirectory of it ...
  int depth;
  // The first cluster of the directory that holds the entry: 0 for the
  // root directory, as a ".." entry names it.
  unsigned directoryCluster;
  // A file's runs; none for the other kinds. `data` is the volume's data
  // area, which the offsets count from.
  const unsigned char* data;
  const DataRun* runs;
  int runCount;
  int lineEndAt;

  // The number of bytes the file gets.
  int fileSize() const {
    int total = 0;
    for (int i = 0; i < runCount; ++i) total += runs[i].length;
    return total;
  }
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_ENTRYPLAN_H_
