// The writer of -p: every file that the walk hands over goes, byte for byte
// as its file would hold it and in the order of the walk, to one stream
// (standard output). Nothing is listed and nothing is created; names do not
// matter, so every file taken is sent, whatever its name. A write that
// fails ends the run: what follows could only fail too. It is reported at
// the run's end, as a listing that could not be written is.
//
// It stands where the EntryWriter stands, so that the report (-v) can
// stand in front of it as in front of any writer.
#ifndef DIMCUT_APP_STREAMWRITER_H_
#define DIMCUT_APP_STREAMWRITER_H_

#include "app/EntryWriter.h"
#include "host/TextOutput.h"

namespace dimcut {

class StreamWriter : public EntryWriter {
 public:
  // The files' bytes go to `output`. `files` and `folders` are the run's;
  // nothing is created through them.
  StreamWriter(TextOutput& output, FileClaims& files, WorkingFolder& folders);

  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan&, bool) override { return SinkAnswer::kGoOn; }
  SinkAnswer leaveDirectory(const EntryPlan&) override { return SinkAnswer::kGoOn; }

  // True where the last entry() sent a file whole.
  bool sentLast() const { return sentLast_; }

 private:
  TextOutput& output_;
  bool sentLast_;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_STREAMWRITER_H_
