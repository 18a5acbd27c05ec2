#include "volume/Extractor.h"

#include <cstring>

#include "host/OutputFile.h"

namespace dimcut {

const char kWriteFailureMessage[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1. \n";

namespace {

// The listed name is padded to the width of the longest one, "NAME.EXT".
constexpr int kListedNameWidth = 12;

// A stretch of the data area that is still to be written to the file.
// Clusters that follow each other on the disk are written in one go.
struct PendingRun {
  int offset = 0;
  int length = 0;
};

}  // namespace

Extractor::Extractor(TextOutput& listing, TextOutput& messages, OutputDirectory& directory)
    : listing_(listing), messages_(messages), directory_(directory), visited_(), serial_(0) {}

ExtractResult Extractor::extract(const Volume& volume) {
  ExtractResult result = ExtractResult::kDone;
  for (int i = 0; i < kDirectoryBytes / kDirectoryEntrySize; ++i) {
    const unsigned char* raw = volume.directory + i * kDirectoryEntrySize;
    if (raw[kEntryNameOffset] == kEntryDeleted) continue;
    if (raw[kEntryNameOffset] == kEntryEndOfDirectory) break;
    DirectoryEntry entry = DirectoryEntry::decode(raw);
    printLine(entry);
    if (!entry.isExtracted()) {
      listing_.text("\n");
      continue;
    }
    ExtractResult fileResult = writeFile(volume, entry);
    if (fileResult == ExtractResult::kWriteFailed) return fileResult;
    if (fileResult == ExtractResult::kEntrySkipped) result = fileResult;
  }
  return result;
}

void Extractor::printLine(const DirectoryEntry& e) {
  listing_.name(e.name, kListedNameWidth);
  listing_.format(" %8d %04d/%02d/%02d %02d:%02d:%02d ", static_cast<int>(e.size), e.year, e.month,
                  e.day, e.hour, e.minute, e.second);
  static const struct {
    unsigned bit;
    const char* letter;
  } kLetters[] = {{kAttrArchive, "A "}, {kAttrDirectory, "D "}, {kAttrVolumeLabel, "V "},
                  {kAttrSystem, "S "},  {kAttrHidden, "H "},    {kAttrReadOnly, "R"}};
  for (const auto& l : kLetters) {
    if (e.attributes & l.bit) listing_.text(l.letter);
  }
  listing_.text("   ");
}

void Extractor::reportFailure() {
  // The listing so far goes out first, so that where both streams reach one
  // terminal or file the message stands after the line it belongs to.
  listing_.flush();
  messages_.message(kWriteFailureMessage);
}

ExtractResult Extractor::writeFile(const Volume& volume, const DirectoryEntry& entry) {
  OutputFile out;
  if (!out.create(directory_, entry.name)) {
    listing_.text("\n");
    reportFailure();
    return ExtractResult::kEntrySkipped;
  }

  // A file never gets more than its directory size; a negative size, found
  // only on damaged disks, gives nothing. Nor does it get more than the data
  // area holds: a damaged chain that passes many clusters and then ends near
  // the start of the area, whose run-on reaches to the area's end, would
  // otherwise write some clusters twice. No intact file comes near the cap.
  int64_t remaining = entry.size > 0 ? entry.size : 0;
  if (remaining > kDataAreaBytes) remaining = kDataAreaBytes;
  PendingRun run;
  unsigned cluster = entry.firstCluster;
  bool reachedEnd = false;

  // Walk the chain while there is something to write. Only clusters 2 to
  // 388 hold data, and a cluster seen before would repeat forever; either
  // ends the chain. The first cluster is looked up like every other, so an
  // empty file whose first cluster is 0 reads nothing.
  if (ClusterTable::isDataCluster(cluster)) {
    ++serial_;
    while (remaining > 0) {
      unsigned next = volume.clusters.entry(static_cast<int>(cluster));
      if (next == kEndOfChain) {
        reachedEnd = true;
        break;
      }
      visited_[cluster] = serial_;
      int offset = clusterOffset(static_cast<int>(cluster));
      int length = remaining < kClusterSize ? static_cast<int>(remaining) : kClusterSize;
      if (run.length > 0 && run.offset + run.length != offset) {
        if (!out.write(volume.data + run.offset, static_cast<std::size_t>(run.length))) {
          reportFailure();
          return ExtractResult::kWriteFailed;
        }
        run.length = 0;
      }
      if (run.length == 0) run.offset = offset;
      run.length += length;
      remaining -= length;
      if (!ClusterTable::isDataCluster(next) || visited_[next] == serial_) break;
      cluster = next;
    }
  }
  // The last cluster gives the rest of the size. Where the size asks for
  // more than one cluster, the bytes run on into the sectors that follow,
  // up to the end of the data area.
  PendingRun last;
  if (reachedEnd && remaining > 0) {
    last.offset = clusterOffset(static_cast<int>(cluster));
    int64_t available = kDataAreaBytes - last.offset;
    last.length = static_cast<int>(remaining < available ? remaining : available);
  }

  // The listing line is ended between the run and the last part. Where the
  // last part follows the run on the disk, both go out in one write, and
  // the bytes the host took tell on which side of the line end a failure
  // falls.
  if (run.length > 0) {
    bool joined = last.length > 0 && run.offset + run.length == last.offset;
    std::size_t length = static_cast<std::size_t>(run.length + (joined ? last.length : 0));
    std::size_t written = 0;
    bool ok = out.write(volume.data + run.offset, length, &written);
    if (!ok && written < static_cast<std::size_t>(run.length)) {
      reportFailure();
      return ExtractResult::kWriteFailed;
    }
    listing_.text("\n");
    if (!ok) {
      reportFailure();
      return ExtractResult::kWriteFailed;
    }
    if (joined) last.length = 0;
  } else {
    listing_.text("\n");
  }

  if (last.length > 0 &&
      !out.write(volume.data + last.offset, static_cast<std::size_t>(last.length))) {
    reportFailure();
    return ExtractResult::kWriteFailed;
  }
  out.setModifiedTime(
      FileTime{entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.second});
  CloseResult closed = out.close();
  if (closed != CloseResult::kClosed) reportFailure();
  // A replacement refused its name is written whole and gone again: like a
  // file that cannot be created, it does not stop the others.
  if (closed == CloseResult::kRefused) return ExtractResult::kEntrySkipped;
  return closed == CloseResult::kFailed ? ExtractResult::kWriteFailed : ExtractResult::kDone;
}

}  // namespace dimcut
