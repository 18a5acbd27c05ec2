// Creating, writing and dating the files that extraction produces. This is
// the one place where the host's file API and file-name rules enter; every
// host provides its own implementation of this interface.
#ifndef DIMCUT_HOST_OUTPUTFILE_H_
#define DIMCUT_HOST_OUTPUTFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/FileClaims.h"

namespace dimcut {

// A local date and time as a directory entry records it; a real moment
// (month 1-12, a day that exists in that month, hour 0-23, minute and
// second 0-59), which the caller checks before it hands one over.
struct FileTime {
  int year, month, day;
  int hour, minute, second;
};

// How closing a file ended.
enum class CloseResult {
  kClosed,   // the file is complete under its name
  kFailed,   // the host failed to take the file's data: where the file
             // replaced an old copy, the old copy is kept and the new file
             // removed; otherwise the file stays as far as it was written
  kRefused,  // the file was written whole, but the host refused to let it
             // replace what holds its name: that stays, the new file is
             // removed
};

// An extracted file. It is always a new regular file in the working
// directory, never an existing file opened for writing, so nothing is
// written through a link, into a FIFO or a device, or into another name of
// the same file.
class OutputFile {
 public:
  OutputFile() = default;
  // A file still open was abandoned after a failed write: it is closed
  // without reporting. A replacement is removed, so the old copy it was to
  // replace stays untouched; a file under its own name stays as far as it
  // was written.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file `name` (UTF-8, a host file name: no separator, not
  // "." or "..") in the working directory for the directory entry whose
  // name bytes are `entryName`. Where the name is free, the file is created
  // under it. Where something else holds the name (an old file, a link, a
  // FIFO, a device node), the new file is written under a temporary name
  // beside it and takes the name only when it is closed, so the old one is
  // lost neither to an interrupt, nor to a failed write, nor to a second
  // run writing the same name. An interrupt that comes while the file is
  // created waits until it is recorded for removal.
  // False, with nothing changed, when the host refuses the file, a
  // directory holds the name, the name leads to a file `claims` protects,
  // or it is the file this run created for another entry name (also where
  // the host takes two names for one).
  // With `keepExisting`, whatever else holds the name (an old file, a link,
  // a FIFO, a device node, a protected file) is never replaced: create
  // returns false and keptExisting() tells. The name is only ever taken
  // by a file created new under it, so nothing that comes to hold it
  // meanwhile is replaced either.
  bool create(FileClaims& claims, const std::string& name, const char* entryName,
              bool keepExisting = false);
  // True where the last create found the name held and kept what holds it.
  bool keptExisting() const { return kept_; }

  // Writes all `length` bytes; false on any failure.
  // Where `written` is given, it receives the number of bytes the host took
  // (all of them on success, fewer before a failure).
  bool write(const unsigned char* data, std::size_t length, std::size_t* written = nullptr);

  // Gives the file `time` as its modification time; where the host
  // refuses, the file keeps the time of its writing. A local time that occurs twice (when the
  // clocks go back) is taken as its earlier instant; one that does not occur (when they go forward)
  // as the offset before the change gives it. Call after the last write.
  void setModifiedTime(const FileTime& time);

  // Closes the file and gives it its name.
  CloseResult close();

 private:
  bool isReplacement() const { return !finalName_.empty(); }
  // Closes a file left after a failed write.
  void abandon();

  intptr_t handle_ = -1;
  // Where the file was created, and the name it takes at close when that
  // differs (a replacement).
  std::string path_;
  std::string finalName_;
  bool kept_ = false;
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_OUTPUTFILE_H_
