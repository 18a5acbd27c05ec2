#include "app/StreamWriter.h"

#include <cstddef>

namespace dimcut {

StreamWriter::StreamWriter(TextOutput& output, TextOutput& messages, FileClaims& files,
                           WorkingFolder& folders)
    : EntryWriter(output, messages, files, folders, /*listOnly=*/true),
      output_(output),
      sentLast_(false) {
  setPrintsLines(false);
}

void StreamWriter::beginDisk(const char* name, bool whole, int number, int64_t dataBytes) {
  bound_.beginDisk(dataBytes);
  EntryWriter::beginDisk(name, whole, number, dataBytes);
}

SinkAnswer StreamWriter::entry(const EntryPlan& plan) {
  sentLast_ = false;
  if (plan.kind != EntryKind::kFile) return SinkAnswer::kGoOn;
  int64_t bytes = plan.fileSize();
  if (!bound_.admits(bytes)) {
    reportBoundReached(plan);
    return SinkAnswer::kGoOn;
  }
  bound_.count(bytes);
  bool written = true;
  for (int i = 0; i < plan.runCount && written; ++i) {
    const DataRun& run = plan.runs[i];
    written = output_.bytes(plan.data + run.offset, static_cast<std::size_t>(run.length));
  }
  // Each file is handed on whole before the next, so that a message about
  // it stands after its bytes, and a reader that has gone stops the run at
  // once.
  sentLast_ = written && output_.flush();
  return sentLast_ ? SinkAnswer::kGoOn : SinkAnswer::kStop;
}

}  // namespace dimcut
