// The images of a run over many (--images): the operands in the order
// given, and with -R, in place of each operand that is a folder, the
// images found in it and in the folders below it.
//
// A walk takes the regular files whose name ends in an extension that
// image files carry (".d88", ".hdm", ".img" and the others, in either
// case): a collection's folders also hold readme files and screenshots,
// which are no images and must not fail the run. Links are not followed,
// so the walk stays in the tree it was given. Each folder's names are
// taken in the order of their bytes, a folder's images and subfolders
// mixed, so that a run over the same tree always goes the same way. An
// operand named directly is read whatever its name.
#ifndef DIMCUT_APP_IMAGECOLLECTION_H_
#define DIMCUT_APP_IMAGECOLLECTION_H_

#include <string>
#include <vector>

namespace dimcut {

struct CollectedImage {
  // The path the image is opened by and named by in messages: the operand
  // as given, or the walked folder's path with the names below it.
  std::string path;
  // For an image a walk found: the walked folder's own name (where it has
  // one: not for "." or "/") and the folders below it that hold the image.
  std::vector<std::string> folders;
  // A folder of the walk that could not be read: `path` names it, and this
  // is the host's error code; 0 for an image.
  int folderError = 0;
};

// The images of `operands`, walking the folders among them where `walk`.
std::vector<CollectedImage> collectImages(const std::vector<const char*>& operands, bool walk);

// True where the file name `name` ends in an image file's extension.
bool hasImageExtension(const std::string& name);

}  // namespace dimcut

#endif  // DIMCUT_APP_IMAGECOLLECTION_H_
