// Finds what is damaged on a disk, reading it as an extraction does: the
// container's own faults (a disk header whose size is smaller than itself
// or runs past the image's end, track table entries that lead outside the
// disk or the image), the state of every sector the volume is read from
// (missing, short, stated twice in its track, marked with a controller
// error or as deleted data), a disk that holds no volume of a layout the
// tool reads, allocation-table copies that differ, and for each entry
// handed over by a walk the faults of its chain, its size and its date, and
// the damaged sectors its bytes come from. Each disk is examined in its own
// layout (VolumeLayout), as it was loaded.
//
// A sector is found as the load finds it, by its ID among the records its
// track's walk reaches, so a sector reported missing is one that read as
// zeros. Two entries share a cluster where a later entry's chain passes a
// cluster an earlier one on the same disk passed, a file's or, where a
// recursive walk reads it, a directory's; only the entries that were
// examined count. Such a walk reads a directory's own chain as a file's,
// and a directory it cannot enter (whose first cluster is no data cluster)
// or whose chain does not reach the end mark is a fault, and so are "."
// and ".." entries at its start that do not name it and the directory
// holding it.
//
// Each entry is checked for what a damaged directory alone makes: an
// earlier entry of its directory with the same name, a control byte in
// its name, a directory entry that states a size. Each disk is checked
// for clusters in use that no entry reaches: for this the check reads the
// whole tree of directories itself, with or without a recursive walk, so
// that the files of a subdirectory never read as lost.
//
// The check holds fixed-size state (a few dozen KiB), the state of the
// sectors of the largest volume examined and the paths of the files of one
// disk; it never prints.
#ifndef DIMCUT_VOLUME_VOLUMECHECK_H_
#define DIMCUT_VOLUME_VOLUMECHECK_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "image/DiskImage.h"
#include "volume/EntryPlan.h"
#include "volume/Fault.h"
#include "volume/Volume.h"

namespace dimcut {

// What the chain of clusters starting at `first` gives, followed through
// `clusters` as long as it passes data clusters not passed before.
struct ChainWalk {
  int clusters = 0;     // data clusters passed
  unsigned last = 0;    // the last of them
  unsigned next = 0;    // what the last one's entry (or, with none, `first`) holds
  bool ended = false;   // `next` is the end mark
  bool looped = false;  // `next` is a cluster passed before
};
ChainWalk walkChain(const ClusterTable& clusters, unsigned first);

class VolumeCheck {
 public:
  VolumeCheck();

  // Appends the faults of the image as a whole (it ends inside a disk
  // header, it holds no disk at all, or more disks follow the last one
  // read) to `faults`.
  static void examineImage(const DiskImage& image, std::vector<Fault>& faults);

  // Examines the current disk of `image`, whose volume was just loaded into
  // `volume`. Its faults are then in diskFaults(), and the examination of
  // entries starts afresh for this disk.
  void examineDisk(DiskImage& image, const Volume& volume);
  const std::vector<Fault>& diskFaults() const { return diskFaults_; }

  // Appends to `faults` what is wrong with the entry `plan`, as a walk over
  // `volume` (the one examineDisk examined the disk of) hands it over;
  // nothing for a slot of a long name, which is no entry of its own.
  // Where `entered`, a directory's entries are read as well (a recursive
  // walk): the damaged sectors of its clusters count then too.
  void examineEntry(const Volume& volume, const EntryPlan& plan, bool entered,
                    std::vector<Fault>& faults);

 private:
  // The state of one sector of the volume, from the first table sector on
  // (on the fixed layout: by its index in the data area, which begins with
  // the allocation table and the directory).
  struct SectorState {
    uint8_t records;  // records with its ID the track's walk reaches, at most 255
    uint8_t deleted;
    uint8_t status;
    int present;  // data bytes of the first such record the image holds
  };

  void examineTracks(DiskImage& image);
  // Compares the second copy of the allocation table with the first.
  void compareTables(DiskImage& image, const Volume& volume);
  // Appends the faults of sector index `k` (logical sector first + k) as
  // part of `area`.
  void sectorFaults(int k, SectorArea area, std::vector<Fault>& faults) const;
  // Appends the faults of the sectors the `length` bytes from `offset` of
  // the data area lie in, each once for the entry being examined.
  void areaFaults(int offset, int length, SectorArea area, std::vector<Fault>& faults);
  // Starts a new round of marks for the sectors of one entry.
  void nextEntry();
  void chainFaults(const Volume& volume, const EntryPlan& plan, std::vector<Fault>& faults);
  // The faults of a directory's own chain, where a recursive walk reads it.
  void directoryFaults(const Volume& volume, const EntryPlan& plan, std::vector<Fault>& faults);
  // Makes `path` the owner of the `count` clusters at `clusters` where no
  // file or directory before it passed them; a fault for each earlier one
  // that did.
  void claimClusters(const char* path, const uint16_t* clusters, int count,
                     std::vector<Fault>& faults);
  // Reads the whole tree of directories, marking every cluster an entry's
  // chain reaches, and reports the clusters in use that none reaches.
  void findLostClusters(const Volume& volume);
  // Marks what the live entries of the `count` entries at `raw` reach;
  // false where one of them ends the directory.
  bool reachFrom(const Volume& volume, const unsigned char* raw, int count, bool inRoot);
  void dotEntryFaults(const Volume& volume, const EntryPlan& plan, std::vector<Fault>& faults);

  std::vector<Fault> diskFaults_;
  // The layout examined, and the logical sector of sectors_[0]: the first
  // table sector.
  VolumeLayout layout_;
  int first_;
  std::vector<SectorState> sectors_;
  // The file of this disk that passed each cluster first: an index into
  // paths_, or -1.
  int owners_[kMaxClusterEntries];
  std::vector<std::string> paths_;
  // Marks of the sectors already reported for the entry being examined.
  std::vector<uint32_t> sectorMarks_;
  uint32_t entrySerial_;
  SectorRecordInfo records_[kMaxTrackRecords];
  // The clusters some entry's chain reaches, those read as a directory's,
  // and the directories still to be read (their first clusters).
  std::vector<bool> reached_;
  std::vector<bool> directoryClusters_;
  std::vector<unsigned> pendingDirectories_;
  // The names met in each directory of this disk: its first cluster's two
  // bytes and the 11 name bytes.
  std::map<std::string, int> names_;
  std::vector<unsigned char> secondTable_;
  ClusterTable secondEntries_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_VOLUMECHECK_H_
