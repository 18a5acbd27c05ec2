// The command line's side of a walk over a volume: prints each entry's
// listing line, writes each file through the host and makes a folder for
// each subdirectory (and, where asked, for each disk).
//
// Where each file and folder goes, or why it gets none, is the placement's
// decision (extract/Placement.h), the same the page makes; the host then
// creates it, and may still refuse (a full device, a file that may not be
// replaced, two names the file system takes for one).
//
// A file's line is ended once the bytes before its last cluster are
// written and before the rest (EntryPlan::lineEndAt), so a failed write
// leaves the line open only when it failed before that point. A file that
// gets no place or cannot be created is reported and skipped; a failed
// write or close is reported and stops the run.
//
// Folders are made when something goes into them: at once for a directory
// (or disk) taken as a whole, so that empty ones come out too, and only
// before the first file for one entered in search of entries that match.
// A folder that cannot be made is reported once, like a file that cannot
// be created (a disk's folder in the form "dimcut: 01: reason"); the
// entries inside it are still listed but not written. Each subdirectory's
// folder gets the directory's date once its contents are written.
#ifndef DIMCUT_APP_ENTRYWRITER_H_
#define DIMCUT_APP_ENTRYWRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "extract/Placement.h"
#include "host/FileClaims.h"
#include "host/OutputFile.h"
#include "host/TextOutput.h"
#include "host/WorkingFolder.h"
#include "volume/EntrySink.h"

namespace dimcut {

class EntryWriter : public EntrySink {
 public:
  // `listing` takes the lines, `messages` the failure messages. Files are
  // created in the current folder of `folders`, with `files` deciding
  // which existing files they may replace. With `listOnly` nothing is
  // created and `folders` is not used.
  EntryWriter(TextOutput& listing, TextOutput& messages, FileClaims& files, WorkingFolder& folders,
              bool listOnly);

  // Disk `number` (from 1) begins. Its files go into the folder `name`
  // (ASCII), made at once where `whole`, or into the current folder where
  // `name` is null; endDisk comes back out. Its data area holds
  // `dataBytes` bytes: its files are written while they stay within the
  // disk's output bound (extract/OutputBound.h). The first file that would
  // pass it gets one message for the disk, "dimcut: disk 1: F16.BIN and
  // the files after it are not written: ...", and the disk's files from
  // there on are listed but not written; the run goes on with the next
  // disk and does not end as a success.
  virtual void beginDisk(const char* name, bool whole, int number, int64_t dataBytes);
  void endDisk();

  // Where the run reads many images with -D: the image's disk folders go
  // into the folders `path` (ASCII or host names, one a level, below the
  // folder the run writes into), which are made with the first disk's
  // folder, so that an image of which nothing is written leaves none.
  // endImage comes back out.
  void beginImage(const std::vector<std::string>& path);
  void endImage();

  // Where the run reads many images: the image's name, which the message
  // of the bound names before the disk.
  void setImageName(const std::string& image) { image_ = image; }

  SinkAnswer entry(const EntryPlan& plan) override;
  SinkAnswer enterDirectory(const EntryPlan& directory, bool selected) override;
  SinkAnswer leaveDirectory(const EntryPlan& directory) override;

  // With false, no listing line is printed (another listing takes its
  // place); the files are written all the same.
  void setPrintsLines(bool prints) { printsLines_ = prints; }

  // Every listing line starts with `image` and the disk's number, as
  // "games.d88:01:", so that a line found by grep tells where its file is.
  void setLineImage(const std::string& image) { lineImage_ = image; }

  // With true, a file whose name something holds already is not written
  // and what holds the name stays: the entry is skipped, which is no
  // failure (keptPath tells).
  void setKeepsExisting(bool keeps) { keepsExisting_ = keeps; }
  // Whether a failure to write a file is followed, in a file or a pipe, by
  // a line naming the file and the reason (see failureMessage).
  void setNamesFailures(bool names) { namesFailures_ = names; }

  // The path, from the folder the run writes into, of the file the last
  // entry() wrote ("01/DOCS/README.TXT" in host names, '/' between them);
  // empty where it wrote none. Valid until the walk goes on.
  const std::string& writtenPath() const { return writtenPath_; }
  // The same path where the last entry() kept what held its name instead;
  // empty where it did not.
  const std::string& keptPath() const { return keptPath_; }

  // Why the last entry() wrote no file where it is a file to write (the
  // placement's reason, or the host's); empty where it wrote one, or was no
  // file to write.
  const std::string& failure() const { return failure_; }

  // An earlier file of this run that the last entry() wrote over: a later
  // entry of the same name (in the same directory, or on a later disk or
  // image that shares the folder) replaces it. Null where it replaced none.
  struct Replaced {
    std::string image;  // the image's name as given, where the run reads many
    int disk;           // from 1
    std::string path;   // the earlier entry's path, code page 932
  };
  const Replaced* replaced() const { return replacedLast_ ? &replaced_ : nullptr; }
  // Which entry wrote each file, by the file's path from the folder the run
  // writes into.
  using WrittenFiles = std::map<std::string, Replaced>;
  // The files of a run over many images, which share `files`: this
  // image's are written below `folder` ("" or "games/"), and named by
  // `image`. Without it, the writer keeps its own.
  void shareWrittenFiles(WrittenFiles* files, const std::string& folder, const std::string& image) {
    written_ = files;
    writtenFolder_ = folder;
    image_ = image;
  }
  // How many files of this run a later one replaced.
  int replacedFiles() const { return replacedFiles_; }

  // True once a file or folder could not be created: the run goes on but
  // must not end as a success.
  bool skippedAny() const { return skippedAny_; }

 protected:
  // The message of the disk's output bound, reached at the file of `plan`;
  // once a disk.
  void reportBoundReached(const EntryPlan& plan);

 private:
  enum class FolderState { kPending, kEntered, kFailed };
  // A folder the files of the current entry are to go into: a disk's, or
  // a subdirectory's (placed by the placement at the same depth, counted
  // from the first subdirectory).
  struct Folder {
    std::string name;       // the host name
    std::string entryName;  // the directory entry's name bytes, or a disk's number
    std::string shownPath;  // a subdirectory's path as a person reads it
    FileTime time;
    bool hasTime;  // a subdirectory with a real date
    bool isDisk;   // or an image's: a name the run chose
    bool isImage;  // one of the folders of beginImage
    int depth;     // a subdirectory's index in the placement
    FolderState state;
  };
  enum class Readiness { kReady, kFailedNow, kFailedBefore };
  // The folder enterFolders could not make, and why.
  struct FolderFailure {
    bool isDisk = false;
    std::string subject;  // a disk's number, or a subdirectory's path
    std::string reason;
  };

  void printLine(const EntryPlan& plan);
  void endLine();
  SinkAnswer writeFile(const EntryPlan& plan);
  // Makes and enters every pending folder; on kFailedNow the failure is
  // to be reported with reportFolderFailure.
  Readiness enterFolders();
  void reportFolderFailure();
  // Why the entry at `shownPath` got no file or folder, on a terminal.
  void reportRefusal(const std::string& shownPath, const Place& place);
  // The write-failure message for the file `plan`, placed at `place`; on a
  // terminal with why: `systemError` as the host gave it where it failed.
  void reportFailure(const Place& place, int systemError);
  void leaveFolder();

  TextOutput& listing_;
  TextOutput& messages_;
  FileClaims& files_;
  WorkingFolder& folders_;
  Placement placement_;
  bool listOnly_;
  bool skippedAny_;
  bool printsLines_;
  bool keepsExisting_;
  bool namesFailures_ = false;
  std::string image_;
  std::string lineImage_;
  int disk_;
  bool boundReported_;
  std::string writtenPath_;
  std::string failure_;
  std::string keptPath_;
  std::vector<Folder> stack_;
  FolderFailure folderFailure_;
  // The entry that wrote each file of the run, by the file's path.
  WrittenFiles ownWritten_;
  WrittenFiles* written_ = &ownWritten_;
  std::string writtenFolder_;
  Replaced replaced_;
  bool replacedLast_ = false;
  int replacedFiles_ = 0;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_ENTRYWRITER_H_
