// The folders that --images -D puts each image's disks into, one per image,
// named after the image's file: its name without the folders before it
// and without its extension ("games/GAMES.D88" gives "GAMES"). A name is
// never a path, "." or ".."; the image read from standard input, and an
// image whose name leaves nothing, get "stdin" and "image". Names are
// handed out once in a run, their ASCII letters compared in either case
// (as a file system that ignores case compares them): an image whose name
// is taken gets the first free of "NAME-2", "NAME-3" ..., so that the disks
// of two images of one name are both kept.
//
// An image found in a walk of a folder (--images -R) gets that name inside
// folders that mirror its path from the walked folder, starting with the
// walked folder's own name: "coll/sub/game.d88", found in "coll", goes to
// "coll/sub/game". The folders come from the names the walk found, so the
// path holds no "..", no root and no drive; a folder name and an image's
// name are never one folder ("sub.d88" beside a folder "sub" leaves the
// folder "sub-2"), so no image's disks meet another's.
#ifndef DIMCUT_APP_IMAGEFOLDERS_H_
#define DIMCUT_APP_IMAGEFOLDERS_H_

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dimcut {

class ImageFolders {
 public:
  // The folder of the image given as `argument` (a path as the command
  // line gave it, UTF-8 on Windows; "-" for standard input), now taken.
  std::string claim(const char* argument);

  // The folders, one a level, of the image `argument` found in a walk
  // under the folders `walked` (from the walked folder's own name, as the
  // walk found them), now taken. With no `walked`, the one folder of claim.
  std::vector<std::string> claimPath(const char* argument, const std::vector<std::string>& walked);

 private:
  // The images' folders handed out, by their paths with ASCII letters
  // folded.
  std::set<std::string> taken_;
  // The walked folders' paths handed out, ASCII letters folded, each with
  // the path the walk found it under, which alone may use it again.
  std::map<std::string, std::string> mirrored_;
};

}  // namespace dimcut

#endif  // DIMCUT_APP_IMAGEFOLDERS_H_
