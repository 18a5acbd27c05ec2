// How much one disk may give out: its files together never pass 16 times
// its data area. On a volume whose every cluster holds one file the files
// add up to the data area at most, so no intact disk comes near; only
// entries that point at the same clusters again and again can, and a
// damaged or hostile directory can hold thousands of them: a 2HD disk whose
// parameter block states a root directory of 19,200 entries, each the whole
// data area, would write gigabytes.
//
// Every file of a disk counts, in the root directory as in subdirectories,
// in the order of the walk, wherever it goes: a file (Placement), the
// stream of -p, the page's zip and its single downloads. The first file
// that would take the disk past the bound gets nothing, nor does any file
// of the disk after it; the next disk starts afresh.
#ifndef DIMCUT_EXTRACT_OUTPUTBOUND_H_
#define DIMCUT_EXTRACT_OUTPUTBOUND_H_

#include <cstdint>

namespace dimcut {

class OutputBound {
 public:
  // A disk whose data area holds `dataBytes` bytes begins: nothing given
  // out yet.
  void beginDisk(int64_t dataBytes);

  // Whether a file of `bytes` may still come out of the disk. False for the
  // first file that would pass the bound, and from then on for every file
  // of the disk (reached()).
  bool admits(int64_t bytes);
  // A file of `bytes` that admits() let through came out.
  void count(int64_t bytes) { given_ += bytes; }

  bool reached() const { return reached_; }

 private:
  int64_t limit_ = 0;
  int64_t given_ = 0;
  bool reached_ = false;
};

}  // namespace dimcut

#endif  // DIMCUT_EXTRACT_OUTPUTBOUND_H_
