#include "app/EntryWriter.h"

#include <cstddef>

#include "app/Messages.h"
#include "host/OutputFile.h"
#include "volume/ListingLine.h"

namespace dimcut {

EntryWriter::EntryWriter(TextOutput& listing, TextOutput& messages, OutputDirectory& files,
                         bool listOnly)
    : listing_(listing),
      messages_(messages),
      files_(files),
      listOnly_(listOnly),
      skippedAny_(false) {}

SinkAnswer EntryWriter::entry(const EntryPlan& plan) {
  printLine(plan);
  if (listOnly_ || plan.kind != EntryKind::kFile) {
    listing_.text("\n");
    return SinkAnswer::kGoOn;
  }
  return writeFile(plan);
}

void EntryWriter::printLine(const EntryPlan& plan) {
  char fields[kListingFieldsBufferSize];
  formatListingFields(plan.entry, fields);
  listing_.name(plan.path, kListedNameWidth);
  listing_.text(fields);
}

void EntryWriter::reportFailure() {
  // The listing so far goes out first, so that where both streams reach one
  // terminal or file the message stands after the line it belongs to.
  listing_.flush();
  messages_.message(kWriteFailureMessage);
}

SinkAnswer EntryWriter::writeFile(const EntryPlan& plan) {
  OutputFile out;
  if (!out.create(files_, plan.entry.name)) {
    listing_.text("\n");
    reportFailure();
    skippedAny_ = true;
    return SinkAnswer::kGoOn;
  }
  // Where a run spans the line end, the bytes the host took tell on which
  // side of it a failure falls.
  bool lineEnded = false;
  std::size_t done = 0;
  const std::size_t lineEndAt = static_cast<std::size_t>(plan.lineEndAt);
  for (int i = 0; i < plan.runCount; ++i) {
    if (!lineEnded && done >= lineEndAt) {
      listing_.text("\n");
      lineEnded = true;
    }
    const DataRun& run = plan.runs[i];
    std::size_t written = 0;
    bool ok = out.write(plan.data + run.offset, static_cast<std::size_t>(run.length), &written);
    done += written;
    if (!ok) {
      if (!lineEnded && done >= lineEndAt) listing_.text("\n");
      reportFailure();
      return SinkAnswer::kStop;
    }
  }
  if (!lineEnded) listing_.text("\n");
  const DirectoryEntry& e = plan.entry;
  out.setModifiedTime(FileTime{e.year, e.month, e.day, e.hour, e.minute, e.second});
  if (!out.close()) {
    reportFailure();
    return SinkAnswer::kStop;
  }
  return SinkAnswer::kGoOn;
}

}  // namespace dimcut
