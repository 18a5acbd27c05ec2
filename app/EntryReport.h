// What a run tells about each disk and entry beyond writing its files: the
// faults a test finds, as lines or in the JSON listing, and the JSON
// listing itself. It stands in front of the EntryWriter, which lists and
// writes each entry as before; the report follows.
//
// Fault lines, one a fault, with a test on the listing's stream, with
// --verbose on the messages' stream:
//
//   disk 3: track 2 sector 2 (root directory) is missing      before the disk's entries
//   disk 2 GAME.EXE: track 14 sector 3 has a data CRC error   after the entry's line
//
// The JSON listing (JSON Lines in UTF-8, control characters escaped) puts one object per
// disk before its entries' objects, each entry's after it was written:
//
//   {"type":"disk","disk":N,"name","nameHex","writeProtected","mediaType",
//    "size","tracks"[,"faults"]}
//   {"type":"entry","disk":N,"path","name","nameHex","kind","size","time",
//    "timeValid","attributes","firstCluster","clusters"[,"written"][,"faults"]}
//   {"type":"image","disks","size","faults"}   a test's last line, only where
//                                              the image itself is damaged
//
// Where the run reads many images, every fault line starts with the
// image's name ("games.d88: disk 2 GAME.EXE: ..."), and every object
// carries it after its type ("image":"games.d88"), with its bytes as hex
// beside it ("imageHex":"67616d65732e643838"), as "nameHex" and "pathHex"
// are beside the names of disks and entries.
//
// Names are decoded from code page 932 (a byte that is no character gives
// U+FFFD); "time" is the stored date and time as ISO 8601, valid or not;
// "written" (an extraction) is the host path from the target folder, or
// null; "faults" (a test) lists {"kind","text"[,"track","sector"]}.
#ifndef DIMCUT_APP_ENTRYREPORT_H_
#define DIMCUT_APP_ENTRYREPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "app/EntryWriter.h"
#include "host/TextOutput.h"
#include "image/DiskImage.h"
#include "volume/EntrySink.h"
#include "volume/Volume.h"
#include "volume/VolumeCheck.h"

namespace dimcut {

struct ReportOptions {
  bool test = false;        // the faults go on the listing
  bool json = false;        // the listing is JSON Lines
  bool verbose = false;     // the faults go to the messages
  bool extracting = false;  // files are written: JSON tells where
  bool recursive = false;   // subdirectories are entered
  // The image's name as given, where the run reads many; empty where not.
  std::string image;
  // Before "written": the folder of the image's files, as "games/", where
  // it has one.
  std::string writtenFolder;
};

class EntryReport : public EntrySink {
 public:
  EntryReport(EntryWriter& writer, TextOutput& listing, TextOutput& messages,
              const ReportOptions& options);

  // Starts disk `number` (1-based) of `image`, whose volume `volume` has
  // just loaded: examines it where faults are wanted, and reports the
  // disk's own faults or its JSON object.
  void beginDisk(int number, DiskImage& image, const Volume& volume);

  // Ends the report of `image` once all its disks are done: a fault of the
  // image as a whole (it ends inside the header of the disk after the last
  // one) is reported under that disk's number, and in JSON as an object of
  // the type "image".
  void endImage(const DiskImage& image);

  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override;
  SinkAnswer leaveDirectory(const EntryPlan& directory) override;

  // True once any fault was found; how many were.
  bool foundDamage() const { return foundDamage_; }
  int faultCount() const { return faultCount_; }

 private:
  bool wantsFaults() const { return options_.test || options_.verbose; }
  // Writes `faults` as lines, each starting "disk N" and, for an entry,
  // its path.
  void faultLines(TextOutput& out, const char* path, const std::vector<Fault>& faults,
                  const DirectoryEntry* entry);
  void reportFaults(const char* path, const std::vector<Fault>& faults,
                    const DirectoryEntry* entry);

  EntryWriter& writer_;
  TextOutput& listing_;
  TextOutput& messages_;
  ReportOptions options_;
  std::unique_ptr<VolumeCheck> check_;
  const Volume* volume_;
  int disk_;
  bool foundDamage_;
  int faultCount_;
  std::vector<Fault> faults_;
};

// The line of the JSON listing for an image the run skips, for `reason`:
// {"type":"image"[,"image","imageHex"],"skipped":REASON}, the image's name
// where the run reads many (`image` not empty), as on every other line.
void writeSkippedImage(TextOutput& listing, const std::string& image, const std::string& reason);

}  // namespace dimcut

#endif  // DIMCUT_APP_ENTRYREPORT_H_
