// What the command line asks for:
//
//   dimcut [OPTION]... IMAGE [PATTERN]...
//
//   -l, --list            list only; nothing is created
//   -C, --directory=DIR   write into DIR instead of the working directory
//   -r, --recursive       enter subdirectories
//   -D, --disk-folders    one folder per disk, 01 to 64
//   -t, --test            read everything, write nothing, report damage
//       --json            the listing as JSON Lines
//   -v, --verbose         report damage on standard error as well
//       --help, --version as the only argument
//
// Options may stand anywhere before "--"; a "-" alone is an image (standard
// input). With exactly one argument the argument is the image, whatever it
// looks like, unless it is --help or --version: that form is older than
// the options and keeps its meaning.
#ifndef DIMCUT_APP_COMMANDLINE_H_
#define DIMCUT_APP_COMMANDLINE_H_

#include <vector>

namespace dimcut {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool list = false;
  bool recursive = false;
  bool diskFolders = false;
  bool test = false;
  bool json = false;
  bool verbose = false;
  const char* directory = nullptr;  // -C, or null
  const char* image = nullptr;
  std::vector<const char*> patterns;

  // Reads the arguments as main receives them. False where they are not a
  // valid command line.
  bool parse(int argc, const char* const argv[]);
};

}  // namespace dimcut

#endif  // DIMCUT_APP_COMMANDLINE_H_
