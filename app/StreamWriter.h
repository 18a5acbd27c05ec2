// The writer of -p: every file that the walk hands over goes, byte for byte
// as its file would hold it and in the order of the walk, to one stream
// (standard output). Nothing is listed and nothing is created; names do not
// matter, so every file taken is sent, whatever its name. A write that
// fails ends the run: what follows could only fail too. It is reported at
// the run's end, as a listing that could not be written is. A disk's files
// are sent while they stay within its output bound
// (extract/OutputBound.h); the first that would pass it gets the bound's
// message on the messages' stream, and the rest of the disk is not sent.
//
// It stands where the EntryWriter stands, so that the report (-v) can
// stand in front of it as in front of any writer.
#ifndef DIMCUT_APP_STREAMWRITER_H_
#define DIMCUT_APP_STREAMWRITER_H_

#include "app/EntryWriter.h"
#include "extract/OutputBound.h"
#include "host/TextOutput.h"

namespace dimcut {

class StreamWriter : public EntryWriter {
 public:
  // The files' bytes go to `output`, the bound's message to `messages`.
  // `files` and `folders` are the run's; nothing is created through them.
  StreamWriter(TextOutput& output, TextOutput& messages, FileClaims& files, WorkingFolder& folders);

  void beginDisk(const char* name, bool whole, int number, int64_t dataBytes) override;
  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan&, bool) override { return SinkAnswer::kGoOn; }
  SinkAnswer leaveDirectory(const EntryPlan&) override { return SinkAnswer::kGoOn; }

  // True where the last entry() sent a file whole.
  bool sentLast() const { return sentLast_; }

 private:
  TextOutput& output_;
  OutputBound bound_;
  bool sentLast_;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_STREAMWRITER_H_
