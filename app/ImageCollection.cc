/*
 * Builds one flat list from the operands, depth first, with no state kept between calls.
 * collectImages either copies an operand through as it stands or hands it to walkFolder, which
 * appends to the same list as it recurses. Folder names travel beside the path, starting from what
 * ownName gives. A folder that cannot be read takes its place in the list too, so a caller must
 * look at folderError before treating an element as an image.
 */
#include "app/ImageCollection.h"

#include <algorithm>
#include <cstring>

#include "host/FolderListing.h"

namespace dimcut {

namespace {

// The extensions image files of these disks carry, in lower case.
const char* const kImageExtensions[] = {".d88", ".d77", ".d68", ".88d", ".98d", ".hdm",
                                        ".xdf", ".2hd", ".tfd", ".img", ".ima", ".dsk",
                                        ".fdi", ".dim", ".dcp", ".dcu", ".nfd"};

bool isSeparator(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

// The walked folder's own name: the last name of `path`, without the
// separators that end it; empty for ".", "..", a root or a drive, whose
// names the path does not tell.
std::string ownName(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  // For "a/b//", end stops at 3 and start at 2, which gives "b"; for "/" both reach 0 and the name
  // is empty.
  std::size_t start = end;
  while (start > 0 && !isSeparator(path[start - 1])) --start;
#ifdef _WIN32
  // Without a colon, find returns npos, which is never below end, so ordinary names pass; "C:" and
  // "C:games" give an empty name.
  if (end > start && path.find(':', start) < end) return std::string();
#endif
  std::string name = path.substr(start, end - start);
  if (name == "." || name == "..") return std::string();
  return name;
}

void walkFolder(const std::string& path, const std::vector<std::string>& folders,
                std::vector<CollectedImage>* images) {
  std::vector<FolderItem> items;
  int error = 0;
  if (!listFolder(path, &items, &error)) {
    // The failure becomes an element and only this folder is given up: the caller's loop goes on
    // with the next sibling.
    CollectedImage failed;
    failed.path = path;
    failed.folderError = error;
    images->push_back(failed);
    return;
  }
  std::sort(items.begin(), items.end(),
            [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  std::string prefix = path;
  if (prefix.empty() || !isSeparator(prefix.back())) prefix += "/";
  for (const FolderItem& item : items) {
    if (item.kind == FolderItem::Kind::kFolder) {
      // Each subfolder gets its own copy, so its name does not leak into the folders of the
      // siblings after it.
      std::vector<std::string> below = folders;
      below.push_back(item.name);
      walkFolder(prefix + item.name, below, images);
    } else if (item.kind == FolderItem::Kind::kFile && hasImageExtension(item.name)) {
      CollectedImage image;
      image.path = prefix + item.name;
      image.folders = folders;
      images->push_back(image);
    }
  }
}

}  // namespace

bool hasImageExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  // A name such as ".d88", whose only point comes first, counts as having no extension.
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* known : kImageExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::vector<CollectedImage> collectImages(const std::vector<const char*>& operands, bool walk) {
  std::vector<CollectedImage> images;
  for (const char* operand : operands) {
    // "-" is ruled out before isFolder is asked, so even a folder of that name is not walked.
    if (walk && std::strcmp(operand, "-") != 0 && isFolder(operand)) {
      std::string own = ownName(operand);
      std::vector<std::string> folders;
      if (!own.empty()) folders.push_back(own);
      walkFolder(operand, folders, &images);
      continue;
    }
    CollectedImage image;
    image.path = operand;
    images.push_back(image);
  }
  return images;
}

}  // namespace dimcut
