// The command line's side of a walk over a volume: prints each entry's
// listing line and writes each file through the host.
//
// A file's line is ended once the bytes before its last cluster are
// written and before the rest (EntryPlan::lineEndAt), so a failed write
// leaves the line open only when it failed before that point. A file that
// cannot be created is reported and skipped; a failed write or close is
// reported and stops the run.
#ifndef DIMCUT_APP_ENTRYWRITER_H_
#define DIMCUT_APP_ENTRYWRITER_H_

#include "host/OutputDirectory.h"
#include "host/TextOutput.h"
#include "volume/EntrySink.h"

namespace dimcut {

class EntryWriter : public EntrySink {
 public:
  // `listing` takes the lines, `messages` the failure messages. Files are
  // created in the working directory, with `files` deciding which existing
  // files they may replace. With `listOnly` nothing is created.
  EntryWriter(TextOutput& listing, TextOutput& messages, OutputDirectory& files, bool listOnly);

  SinkAnswer entry(const EntryPlan& plan) override;

  // True once a file could not be created: the run goes on but must not end
  // as a success.
  bool skippedAny() const { return skippedAny_; }

 private:
  void printLine(const EntryPlan& plan);
  SinkAnswer writeFile(const EntryPlan& plan);
  void reportFailure();

  TextOutput& listing_;
  TextOutput& messages_;
  OutputDirectory& files_;
  bool listOnly_;
  bool skippedAny_;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_ENTRYWRITER_H_
