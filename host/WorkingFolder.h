// The folder a run writes its files into, and the subfolders it goes into
// and comes back out of. The process's working directory follows it, so
// that OutputFile, which creates files relative to the working directory,
// writes into the folder entered last.
//
// Only the folder the user names is reached through links; a subfolder is
// always a real folder, created new or found already there, never a link
// followed. Where anything else holds a subfolder's name (a file, a link,
// a device), entering it is refused.
#ifndef DIMCUT_HOST_WORKINGFOLDER_H_
#define DIMCUT_HOST_WORKINGFOLDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/FileClaims.h"
#include "host/OutputFile.h"

namespace dimcut {

class WorkingFolder {
 public:
  WorkingFolder() = default;
  // Returns to the working directory the run had before the first open or
  // enter, so a caller running several runs in one process finds its own.
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Makes the existing directory `path` (as given on the command line, a
  // link to one followed) the folder the run writes into. False, with a
  // short English `reason` ("No such file or directory", "Not a
  // directory"), where it cannot be.
  bool open(const char* path, std::string* reason);

  // The host's handle of the folder made current by open (a descriptor on
  // POSIX hosts), for shutting the run in; -1 before open.
  intptr_t targetHandle() const { return target_; }

  // Creates the subfolder `name` (UTF-8, a host file name) in the current
  // folder for the directory entry named `entryName`, or takes the real
  // folder already there, and makes it current; the folder is claimed in
  // `claims` for that entry. False, with `reason` set, where it can be
  // neither, or where the folder is one this run made for another entry
  // name (also where the host takes two names for one).
  bool enter(const std::string& name, const char* entryName, FileClaims& claims,
             std::string* reason);

  // Gives the current subfolder `time` where one is given (null leaves its
  // own) and makes the folder it was entered from current
  // again. Does nothing where no subfolder was entered.
  void leave(const FileTime* time);

  // The number of subfolders entered and not yet left.
  int depth() const { return static_cast<int>(entered_.size()); }

 private:
  // Remembers where the run started, once.
  bool rememberStart(std::string* reason);
  // enter, once the run's starting point is known.
  bool enterFolderNamed(const std::string& name, const char* entryName, FileClaims& claims,
                        std::string* reason);

  intptr_t start_ = -1;
  intptr_t target_ = -1;
  std::vector<intptr_t> entered_;
#ifdef _WIN32
  // Windows moves its working directory by path: the full path of where the
  // run started, of the target and of each subfolder entered.
  std::vector<std::wstring> paths_;
#endif
};

}  // namespace dimcut

#endif  // DIMCUT_HOST_WORKINGFOLDER_H_
