// The whole run of the tool: argument check, the walk over the disks of the
// image, and the exit status.
#ifndef DIMCUT_APP_DRIVER_H_
#define DIMCUT_APP_DRIVER_H_

#include <cstdio>

#include "host/Process.h"

namespace dimcut {

// Runs dimcut with the arguments as main receives them (in UTF-8 on
// Windows; see CommandLine for the forms). The listing goes to `listing`,
// the messages to `messages`; extracted files go into the current working
// directory or the folder -C names, which the run moves into and returns
// from. `process` tells
// what prepareProcess found: a standard output closed at start is a listing
// that could not be written, and no entry may replace the files the
// standard streams write to. Returns the exit status: 0 after the last
// disk, 1 after any failure. With `confine`, the process confines itself
// for good once the image is open and before the first disk is read (see
// host/Confinement.h): only the process that runs the tool once may ask for
// it.
int runDimcut(int argc, const char* const argv[], std::FILE* listing, std::FILE* messages,
              const ProcessState& process = ProcessState{}, bool confine = false);

}  // namespace dimcut

#endif  // DIMCUT_APP_DRIVER_H_
