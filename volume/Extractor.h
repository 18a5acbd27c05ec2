// Lists a loaded volume's root directory and writes its files into the
// current working directory.
//
// For every live entry one line goes to the listing stream:
//
//   NAME.EXT        1234 1995/04/02 12:00:00 A
//
// ("%-12s %8d %04d/%02d/%02d %02d:%02d:%02d ", the letters A D V S H R of
// the set attribute bits, then three spaces). Entries that are neither a
// directory nor a volume label are then written as files by following their
// cluster chains. A file's line is ended once the clusters before its last
// one are written and before the rest of its bytes, so a failed write leaves
// the line open only when it failed in those clusters. No file gets more
// bytes than its directory size, nor more than the data area holds
// (kDataAreaBytes), whatever its chain.
#ifndef DIMCUT_VOLUME_EXTRACTOR_H_
#define DIMCUT_VOLUME_EXTRACTOR_H_

#include <cstdint>

#include "host/OutputDirectory.h"
#include "host/TextOutput.h"
#include "volume/DirectoryEntry.h"
#include "volume/Volume.h"

namespace dimcut {

// "ファイルを書き込めません. \n" in code page 932.
extern const char kWriteFailureMessage[];

enum class ExtractResult {
  kDone,          // every entry handled
  kEntrySkipped,  // done, but at least one file could not be created or
                  // could not replace what held its name
  kWriteFailed,   // a write or close failed; the run must end now
};

class Extractor {
 public:
  // `listing` takes the directory lines, `messages` the failure message.
  // Files are created in `directory`; an entry whose name leads to a file
  // it protects, or to another entry's file, is handled as a file that
  // cannot be created.
  Extractor(TextOutput& listing, TextOutput& messages, OutputDirectory& directory);

  // Walks the 64 entries of `volume`'s directory: lists each live one and
  // writes each file. Stops at the first failed write or close, with its
  // message written; a file that cannot be created, or cannot take its
  // name from what holds it, is reported and skipped.
  ExtractResult extract(const Volume& volume);

 private:
  void printLine(const DirectoryEntry& entry);
  ExtractResult writeFile(const Volume& volume, const DirectoryEntry& entry);
  void reportFailure();

  TextOutput& listing_;
  TextOutput& messages_;
  OutputDirectory& directory_;
  // Marks the clusters a file's chain has passed: entry n equals `serial_`
  // when cluster n belongs to the file being written, so a chain that loops
  // is caught without clearing the marks for every file.
  uint32_t visited_[kClusterTableEntries];
  uint32_t serial_;
};

}  // namespace dimcut

#endif  // DIMCUT_VOLUME_EXTRACTOR_H_
