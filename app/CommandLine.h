// What the command line asks for:
//
//   dimcut [OPTION]... IMAGE [PATTERN]...
//   dimcut --images [OPTION]... IMAGE...
//
//   -l, --list            list only; nothing is created
//   -C, --directory=DIR   write into DIR instead of the working directory
//   -r, --recursive       enter subdirectories
//   -D, --disk-folders    one folder per disk, 01 to 64
//   -t, --test            read everything, write nothing, report damage
//       --json            the listing as JSON Lines
//   -v, --verbose         report damage on standard error as well
//       --images          every operand is an image
//   -R, --recursive-images  as --images, and every operand that is a folder
//                         stands for the images in it and below it
//   -i, --include=PATTERN take the entries that match (repeatable)
//   -x, --exclude=PATTERN leave out the entries that match (repeatable)
//   -n, --no-clobber      never replace a file that is there
//   -p, --stdout          the files' bytes to standard output, nothing else
//   -q, --quiet           no listing
//       --strict          status 2 where a file written came out damaged
//   -h, --help, --version as the only argument
//
// Options may stand anywhere before "--"; a "-" alone is an image (standard
// input). A long option may be shortened to any prefix that names one
// option alone, as getopt_long takes it. With exactly one argument the
// argument is the image, whatever it looks like, unless it is -h, --help or
// --version: that form is older than the options and keeps its meaning.
#ifndef DIMCUT_APP_COMMANDLINE_H_
#define DIMCUT_APP_COMMANDLINE_H_

#include <string>
#include <vector>

namespace dimcut {

struct CommandLine {
  bool help = false;
  // -h was the one argument: a file of that name, where there is one, is
  // the image, as it was before -h meant help.
  bool helpAlone = false;
  bool version = false;
  bool list = false;
  bool recursive = false;
  bool diskFolders = false;
  bool test = false;
  bool json = false;
  bool verbose = false;
  bool manyImages = false;   // --images, or -R
  bool walkFolders = false;  // -R
  bool withImage = false;    // --with-image: listing lines start "IMAGE:DISK:"
  bool noClobber = false;
  bool toStandardOutput = false;  // -p
  bool quiet = false;
  bool strict = false;  // --strict
  // The one-argument form (dimcut IMAGE, --help or --version alone): what
  // it writes to files and pipes is fixed byte for byte, so it says no
  // more there than it always has.
  bool plain = false;
  const char* directory = nullptr;  // -C, or null
  // The images, in the order given: one, unless --images.
  std::vector<const char*> images;
  // The patterns that take entries (the operands after the image, and
  // those of -i, in the order they stand on the command line), and those
  // that leave entries out.
  std::vector<const char*> patterns;
  std::vector<const char*> exclusions;
  // Where parse fails: what is wrong, for a line "dimcut: PROBLEM" before
  // the usage line ("invalid option -- 'z'"); empty where the usage line
  // says it all (no image, --help among other arguments).
  std::string problem;

  // Reads the arguments as main receives them. False where they are not a
  // valid command line.
  bool parse(int argc, const char* const argv[]);
};

}  // namespace dimcut

#endif  // DIMCUT_APP_COMMANDLINE_H_
