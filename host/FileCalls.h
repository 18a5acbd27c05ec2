// The few system calls that OutputFile's decisions rest on, one set per host
// (OutputFilePosix.cc, OutputFileWindows.cc). Paths are UTF-8 and relative to
// the working directory; handles are the host's file handles as integers.
// createNew allocates, if at all, before it creates the file, so a run that
// is short of memory fails before a file exists, never after.
#ifndef DIMCUT_HOST_FILECALLS_H_
#define DIMCUT_HOST_FILECALLS_H_

#include <cstdint>
#include <string>

#include "host/FileClaims.h"

namespace dimcut {
namespace filecalls {

constexpr intptr_t kNoHandle = -1;

enum class Created {
  kCreated,   // a new file, open for writing
  kNameHeld,  // something else already holds the name
  kRefused,   // the host refuses the file (a bad name, no room, no right)
};

// Creates `path` as a new empty file for writing; never opens anything that
// exists and never follows a link. On kCreated, `handle` and `id` describe
// the new file.
Created createNew(const std::string& path, intptr_t* handle, FileId* id);

enum class Holder {
  kGone,           // nothing holds the name any more
  kDirectory,      // a real directory, which stays
  kDirectoryLink,  // a link to a directory that the host cannot replace
                   // by a file; removing the link frees the name
  kOther,          // a file, a link, a FIFO, a device node: replaceable
  kUnknown,        // the host cannot tell
};

// What holds `name`: `self` is the identity of the name itself (a link, not
// where it leads), `target` that of what it leads to; either may be
// invalid.
Holder inspect(const std::string& name, FileId* self, FileId* target);

// True when the working directory lists an entry named exactly `name`,
// byte for byte; false where it holds it only under another spelling (a
// file system that ignores case) or cannot be read.
bool listsExactly(const std::string& name);

// Removes the link to a directory `name`, never what it leads to.
bool removeDirectoryLink(const std::string& name);

// Closes `handle`; false when the host reports that the file's data may
// not have reached it.
bool closeHandle(intptr_t handle);

// Moves the closed file `from` onto `to` in one step, whatever holds `to`;
// false where the host refuses.
bool moveOver(const std::string& from, const std::string& to);

void removeFile(const std::string& path);

// A number that tells this process from others writing the same directory.
unsigned long processId();

}  // namespace filecalls
}  // namespace dimcut

#endif  // DIMCUT_HOST_FILECALLS_H_
