// What a run counts as the walk goes, for what it tells a person at its
// end: the files it handed out (listed, tested, written or sent), and,
// where it is asked to look, which of the files that came out are damaged
// and which disks are. It stands in front of the sink that lists and
// writes (the writer, or the report in front of it), hands every call on,
// and looks at what came of it.
//
// A file came out damaged where a byte of it comes from a sector that is
// missing, short, or carries a controller status (a CRC error, a missing
// mark), or where its chain is cut before its size is covered; dates,
// shared clusters and chains longer than the size are left to -t. A disk
// is damaged where a test would report a fault of the disk itself (its
// header, its track table, its allocation table and directory sectors, but
// not clusters in use that no entry reaches) or of the image around it
// (the image ends inside its header).
//
// Where files that are there are kept (-n) and the run is verbose, each
// file kept gets a line on the messages' stream, in the form of the fault
// lines:
//
//   disk 1 README.TXT: not replacing the file that is there
#ifndef DIMCUT_APP_RUNTALLY_H_
#define DIMCUT_APP_RUNTALLY_H_

#include <memory>
#include <string>
#include <vector>

#include "app/EntryWriter.h"
#include "app/StreamWriter.h"
#include "host/TextOutput.h"
#include "image/DiskImage.h"
#include "volume/EntrySink.h"
#include "volume/Volume.h"
#include "volume/VolumeCheck.h"

namespace dimcut {

struct TallyOptions {
  // Which files count as handed out: every file the walk hands over (a
  // listing or a test), those the writer wrote, or those sent whole (-p).
  enum class Counted { kEveryFile, kWrittenFile, kSentFile };
  Counted counted = Counted::kEveryFile;
  bool examine = false;    // look for damage in the disks and in the files that come out
  bool namesKept = false;  // a line on the messages for each file kept
  // The image's name, before each line, where the run reads many.
  std::string image;
};

class RunTally : public EntrySink {
 public:
  // Hands every call on to `inner`; learns from `writer` (and, for sent
  // files, `stream`) what became of each entry.
  RunTally(EntrySink& inner, const EntryWriter& writer, const StreamWriter* stream,
           TextOutput& listing, TextOutput& messages, const TallyOptions& options);

  // Starts disk `number` (1-based) of `image`, whose volume `volume` has
  // just loaded; ends the image once all its disks are done.
  void beginDisk(int number, DiskImage& image, const Volume& volume);
  void endImage(const DiskImage& image);

  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override;
  SinkAnswer leaveDirectory(const EntryPlan& directory) override;

  int files() const { return files_; }
  int damagedFiles() const { return damagedFiles_; }
  int damagedDisks() const { return damagedDisks_; }

 private:
  bool handedOut(const EntryPlan& plan) const;
  void keptLine(const EntryPlan& plan);

  EntrySink& inner_;
  const EntryWriter& writer_;
  const StreamWriter* stream_;
  TextOutput& listing_;
  TextOutput& messages_;
  TallyOptions options_;
  std::unique_ptr<VolumeCheck> check_;
  const Volume* volume_;
  int disk_;
  int files_;
  int damagedFiles_;
  int damagedDisks_;
  std::vector<Fault> faults_;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_RUNTALLY_H_
