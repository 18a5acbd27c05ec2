// The whole run of the tool: argument check, the walk over the disks of the
// image, and the exit status.
#ifndef DIMCUT_APP_DRIVER_H_
#define DIMCUT_APP_DRIVER_H_

#include <cstdio>

namespace dimcut {

// Runs `dimcut image` with the arguments as main receives them. The listing
// goes to `listing`, the messages to `messages`; extracted files go into
// the current working directory. Returns the exit status: 0 after the last
// disk, 1 after any failure.
int runDimcut(int argc, const char* const argv[], std::FILE* listing, std::FILE* messages);

}  // namespace dimcut

#endif  // DIMCUT_APP_DRIVER_H_
