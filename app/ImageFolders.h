// The folders that --images -D puts each image's disks into, one per image,
// named after the image's file: its name without the folders before it
// and without its extension ("games/GAMES.D88" gives "GAMES"). A name is
// never a path, "." or ".."; the image read from standard input, and an
// image whose name leaves nothing, get "stdin" and "image". Names are
// handed out once in a run, their ASCII letters compared in either case
// (as a file system that ignores case compares them): an image whose name
// is taken gets the first free of "NAME-2", "NAME-3" ..., so that the disks
// of two images of one name are both kept.
#ifndef DIMCUT_APP_IMAGEFOLDERS_H_
#define DIMCUT_APP_IMAGEFOLDERS_H_

#include <set>
#include <string>

namespace dimcut {

class ImageFolders {
 public:
  // The folder of the image given as `argument` (a path as the command
  // line gave it, UTF-8 on Windows; "-" for standard input), now taken.
  std::string claim(const char* argument);

 private:
  std::set<std::string> taken_;  // the names handed out, ASCII letters folded
};

}  // namespace dimcut

#endif  // DIMCUT_APP_IMAGEFOLDERS_H_
